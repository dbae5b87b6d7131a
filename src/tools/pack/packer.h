// Makes a payload: the archive of every file below a source directory and
// the manifest that lists them, placed where the valdex program finds them
// (OUT_DIR/.valdex/_velnor/, beside a copy of the program), or appended to a
// copy of the program as one self-contained file. Everything is written to
// temporaries first: a failure leaves OUT_DIR as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "tools/pack/pack_options.h"

namespace valdex::pack {

// Where the resources go below the resource root (and below OUT_DIR/.valdex).
inline constexpr const char* BIN_REL_DIR = "_velnor";
inline constexpr const char* MANIFEST_FILE = "manifest.json";

struct PackResult {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    std::filesystem::path manifest;                // the manifest written (none when bundled)
    std::filesystem::path archive;                 // the archive written (none when bundled)
    std::optional<std::filesystem::path> program;  // the program copied or the bundle written
};

// Packs as `options` say, with a progress display on the console while the
// archive is written. Throws brix::UserError naming what failed, with the
// system's reason where there is one: a missing or unreadable SRC_DIR,
// OUT_DIR inside SRC_DIR, no program to pack, sources that cannot be packed
// (see gather_sources) or whose names the installer could not write, an
// unreadable file or one that changes while packed, an output that cannot
// be written.
PackResult pack(const PackOptions& options);

// The program to copy or bundle: `options.exe`, else the installed one (in
// libexec/valdex/ of the installation the running packer belongs to), else
// "valdex" beside the running packer (in a build tree, the copy made for
// shipping, without debug information). Throws brix::UserError when there
// is none.
std::filesystem::path find_program(const PackOptions& options);

}  // namespace valdex::pack
