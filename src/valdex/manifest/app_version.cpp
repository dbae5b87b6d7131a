/*
 * Formats a version as "major.minor", adding a non-empty patch after one space.
 */
#include "valdex/manifest/app_version.h"

namespace valdex {

std::string AppVersion::full() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (patch && !patch->empty()) text += " " + *patch;
    return text;
}

}  // namespace valdex
