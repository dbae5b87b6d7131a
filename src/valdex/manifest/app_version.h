// The version of an application whose binaries a manifest lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace valdex {

struct AppVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    // Free text such as "beta"; absent and empty both mean none.
    std::optional<std::string> patch;

    // "26.1 beta", or "26.1" without a patch.
    std::string full() const;

    bool operator==(const AppVersion&) const = default;
};

}  // namespace valdex
