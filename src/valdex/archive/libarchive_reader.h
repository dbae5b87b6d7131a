// An owned libarchive reader, and what differs between the systems in using
// one: how a file is named to it and how member names come out of it.
#pragma once

#include <archive.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

struct archive_entry;

namespace valdex {

struct ArchiveReadFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

// archive_read_open_filename with the system's own form of `path` (UTF-16
// on Windows, where the narrow form cannot hold every name).
int read_open_path(archive* reader, const std::filesystem::path& path, std::size_t block_size);

// Makes `reader` (with the tar format enabled) read names that carry no
// character set, as in GNU-format tars, as the UTF-8 a payload holds. On
// POSIX the reader already passes them on as stored, byte for byte, under a
// UTF-8 locale; naming the character set there would make it compose them.
// libarchive for Windows would take them in the ANSI code page.
void read_tar_names_as_utf8(archive* reader);

// The entry's name in UTF-8 (as stored where the format keeps no character
// set and the system's cannot tell).
std::string entry_name(archive_entry* entry);

}  // namespace valdex
