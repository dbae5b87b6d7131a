// Looking at an installation without changing it: checking the installed
// files against the manifest, and listing the files the program carries.
// Neither reads the archive, nor unpacks anything from a bundled program.
#pragma once

#include <filesystem>

namespace valdex {

// Checks every file of the manifest in `dest_dir` (absolute) by size and
// hash, with the extraction's parallel check and progress display, and
// writes nothing. Ends with "All N files verified." when all are right;
// otherwise logs and throws brix::UserError listing each file that is
// missing or differs, each file that the record of the installation lists
// beyond the manifest and that is gone, and with `extra` each file in
// `dest_dir` that neither lists (the record itself aside; directories are
// walked through their handles, never through a link). Also throws
// brix::UserError when `dest_dir` does not exist, when a manifest path is
// unsafe and when a file can't be read. A damaged record is a warning.
void verify(const std::filesystem::path& dest_dir, bool extra = false);

// The `verify DEST_DIR` command: echoes its command line (DEST_DIR as typed)
// and runs `verify` one echo level deeper with DEST_DIR made absolute.
void run_verify_command(const std::filesystem::path& dest_dir_as_typed, bool extra = false);

// The `list` command: one line per file of the manifest, its size (right
// aligned) and its path, in manifest order, then the count and total size.
void list_payload();

}  // namespace valdex
