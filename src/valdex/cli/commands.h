// The program's commands, each registered on the top-level group by its own
// function, in the order main() calls them.
#pragma once

#include "brix/cmdline/group.h"

namespace valdex::cli {

// extract DEST_DIR: installs the product's binaries into DEST_DIR.
void register_extract(brix::cmdline::GroupBase& group);
// verify DEST_DIR: checks the installed files against the manifest.
void register_verify(brix::cmdline::GroupBase& group);
// list: the files the program carries, with their sizes.
void register_list(brix::cmdline::GroupBase& group);
// uninstall DEST_DIR: removes what extract installed there, by its record.
void register_uninstall(brix::cmdline::GroupBase& group);
// nop (advanced): echoes "Doing nothing".
void register_nop(brix::cmdline::GroupBase& group);
// force-error (advanced): fails with an unexpected error.
void register_force_error(brix::cmdline::GroupBase& group);
// force-user-error (advanced): fails with a user error.
void register_force_user_error(brix::cmdline::GroupBase& group);
// raise-stop-and-explore (advanced): raises brix::inspect::StopAndExplore.
void register_raise_stop_and_explore(brix::cmdline::GroupBase& group);

// Writes "In test func" to standard output; there to be called from a
// debugger session stopped by raise-stop-and-explore.
void test_func();

}  // namespace valdex::cli
