/*
 * Maps errno values to text, to generic-category error codes, and to the not-found, already-exists
 * and disk-full tests.
 */
#include <cerrno>
#include <cstring>

#include "brix/os/os_error.h"

namespace brix::os {

int last_error() {
    return errno;
}

std::string error_reason(int err) {
    return std::generic_category().message(err);
}

std::error_code error_code_of(int err) {
    return {err, std::generic_category()};
}

bool is_not_found(int err) {
    // ENOTDIR counts as not found because some parent in the path is not a directory.
    return err == ENOENT || err == ENOTDIR;
}

bool is_already_exists(int err) {
    return err == EEXIST;
}

bool is_disk_full(int err) {
    return err == ENOSPC || err == EDQUOT;
}

}  // namespace brix::os
