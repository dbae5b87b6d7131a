// The packer's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pack/payload_writer.h"
#include "valdex/manifest/app_version.h"

namespace valdex::pack {

struct PackOptions {
    std::filesystem::path src_dir;  // the files to pack
    std::filesystem::path out_dir;  // where the payload (or the bundle) goes
    std::string app_name = "Tessel";
    AppVersion app_version{1, 0, std::nullopt};
    ArchiveKind archive_kind = ArchiveKind::TarXz;
    bool bundle = false;                       // one self-contained program file
    std::optional<std::filesystem::path> exe;  // the program to copy or bundle
};

// A command line that cannot be understood; the message says why.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The usage text shown for --help and after a usage error.
std::string usage_text();

// The options of `args` (without the program name); nothing when help was
// asked for. Throws UsageError.
std::optional<PackOptions> parse_pack_arguments(const std::vector<std::string>& args);

// "26.1", "26.1.beta" or "26.1 beta" as a version. Throws UsageError.
AppVersion parse_app_version(const std::string& text);

}  // namespace valdex::pack
