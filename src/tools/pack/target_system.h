// Which system a payload is packed for, told by its program (the template):
// a Windows program is a PE file, anything else runs on Linux. The packer
// holds names to that system's limits of length, and refuses names that
// differ only in letter case where it takes them for one (Windows).
#pragma once

#include <filesystem>
#include <optional>

#include "brix/os/name_limits.h"

namespace valdex::pack {

// The limits of names on the system that `program` runs on: Windows' for a
// PE file ("MZ", and "PE\0\0" where its header says), else Linux's, which
// also hold everywhere (no name or path within them is too long for
// Windows), so they serve too when there is no program or it cannot be read.
const brix::os::NameLimits& name_limits_for(const std::optional<std::filesystem::path>& program);

}  // namespace valdex::pack
