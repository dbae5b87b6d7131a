/*
 * Builds OsError messages from an operation, an optional path written as UTF-8, and the reason
 * text for the error code.
 */
#include "brix/os/os_error.h"

#include "brix/os/utf8_path.h"

namespace brix::os {

std::string error_reason(const std::error_code& code) {
    // Our own text for native codes: on Windows the library's may be empty.
    if (code.category() == error_code_of(0).category()) return error_reason(code.value());
    return code.message();
}

OsError::OsError(std::string operation, const std::filesystem::path& path, std::error_code code)
    : filesystem_error(operation, path, code), reason_(error_reason(code)) {
    message_ = std::move(operation);
    if (!path.empty()) message_ += " '" + path_utf8(path) + "'";
    message_ += ": " + reason_;
}

OsError::OsError(std::string operation, const std::filesystem::path& path, int err)
    : OsError(std::move(operation), path, error_code_of(err)) {}

void throw_os_error(std::string operation, const std::filesystem::path& path, int err) {
    throw OsError(std::move(operation), path, err);
}

}  // namespace brix::os
