// What the packer is asked to do (see pack_command.h for the command line).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/pack/payload_writer.h"
#include "valdex/manifest/app_version.h"

namespace valdex::pack {

struct PackOptions {
    std::filesystem::path src_dir;  // the files to pack
    std::filesystem::path out_dir;  // where the payload (or the bundle) goes
    std::string app_name = "Tessel";
    AppVersion app_version{1, 0, std::nullopt};
    ArchiveType archive_type = ArchiveType::TarXz;
    std::optional<int> level;  // compression level; none: the kind's preset (see level_range)
    bool bundle = false;       // one self-contained program file
    // Pack what symbolic links lead to, when it lies inside SRC_DIR; else every link is refused.
    bool follow_links = false;
    // The valdex program to copy or bundle (the template); unset: find_program's search.
    std::optional<std::filesystem::path> exe;
};

}  // namespace valdex::pack
