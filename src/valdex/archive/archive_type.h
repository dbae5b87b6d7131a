// The kinds of archive the engine reads and the packer writes: a tar archive
// compressed with xz or zstd, or a 7z archive.
#pragma once

namespace valdex {

enum class ArchiveType { TarXz, TarZstd, SevenZip };

}  // namespace valdex
