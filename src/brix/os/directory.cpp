/*
 * Joins the UTF-8 name to the opened path without touching the file system.
 */
#include "brix/os/directory.h"

#include "brix/os/utf8_path.h"

namespace brix::os {

std::filesystem::path Directory::path_of(std::string_view name) const {
    return path_ / utf8_path(name);
}

}  // namespace brix::os
