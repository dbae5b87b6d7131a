/*
 * On POSIX the narrow path goes to libarchive as it is, tar names need no option, and a name is
 * its UTF-8 form when libarchive gives one, else the stored bytes.
 */
#include <archive_entry.h>

#include "valdex/archive/libarchive_reader.h"

namespace valdex {

int read_open_path(archive* reader, const std::filesystem::path& path, std::size_t block_size) {
    return archive_read_open_filename(reader, path.c_str(), block_size);
}

void read_tar_names_as_utf8(archive*) {}

std::string entry_name(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    if (const char* raw = archive_entry_pathname(entry)) return raw;
    return {};
}

}  // namespace valdex
