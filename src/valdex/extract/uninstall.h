// Removing an installation by the record that extract keeps in DEST_DIR
// (see installed_record.h). It reads neither the manifest nor the archive:
// the record says what was installed, so any copy of the program, a bundled
// one without unpacking its payload, can take an installation away.
#pragma once

#include <filesystem>

namespace valdex {

// Removes from `dest_dir` (absolute) every file its record lists that is
// still as installed, with `force` also those changed since (never a
// directory, nor anything below a link), then the directories left empty
// and the record; `dest_dir` itself stays. Files kept are named. Echoes and
// logs each step. A destination without a record has nothing to remove.
// Throws brix::UserError when the record is damaged (nothing is removed),
// when `dest_dir` can't be written, and when files could not be removed
// (the record then lists them alone).
void uninstall(const std::filesystem::path& dest_dir, bool force = false);

// The `uninstall DEST_DIR` command: echoes its command line (DEST_DIR as
// typed) and runs `uninstall` one echo level deeper with DEST_DIR made
// absolute.
void run_uninstall_command(const std::filesystem::path& dest_dir_as_typed, bool force);

}  // namespace valdex
