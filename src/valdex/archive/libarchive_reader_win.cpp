#include <archive_entry.h>

#include "brix/os/wide_text_win.h"
#include "valdex/archive/libarchive_reader.h"

namespace valdex {

int read_open_path(archive* reader, const std::filesystem::path& path, std::size_t block_size) {
    return archive_read_open_filename_w(reader, path.c_str(), block_size);
}

void read_tar_names_as_utf8(archive* reader) {
    archive_read_set_format_option(reader, "tar", "hdrcharset", "UTF-8");
}

// libarchive for Windows holds a name as UTF-16 once it has decoded it;
// asking for UTF-8 directly goes through the ANSI code page and fails for
// characters outside it.
std::string entry_name(archive_entry* entry) {
    if (const wchar_t* wide = archive_entry_pathname_w(entry)) return brix::os::to_utf8(wide);
    if (const char* raw = archive_entry_pathname(entry)) return raw;
    return {};
}

}  // namespace valdex
