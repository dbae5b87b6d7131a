// valdex-pack's command line, on the program's command-line framework:
//
//   valdex-pack [OPTIONS] SRC_DIR OUT_DIR
//
// with the framework's help layout, usage errors (status 2), "--", run modes
// (-v, -q, -d and the logging options), --version, and error reports.
#pragma once

#include <string>
#include <vector>

#include "brix/cmdline/group.h"
#include "valdex/manifest/app_version.h"

namespace valdex::pack {

inline constexpr std::string_view PACK_PROG_NAME = "valdex-pack";

// The packer's command, made on first use.
brix::cmdline::Command& pack_command();

// Parses `args` (the command line after the program path) and packs under
// the main wrapper; returns the exit status.
int run_pack(const std::vector<std::string>& args);

// "26.1", "26.1.beta" or "26.1 beta" as a version: MAJOR.MINOR, optionally
// followed by "." or " " and a label. Throws brix::ValueError.
AppVersion parse_app_version(const std::string& text);

}  // namespace valdex::pack
