// System errors that read well: every failed system call becomes an OsError
// whose message names the operation, the path and the system's reason, as in
// "cannot open file '/x/y': No such file or directory".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace brix::os {

// The calling thread's last system error: errno, or GetLastError() on Windows.
int last_error();

// The system's text for the error `err` (a value of last_error()).
std::string error_reason(int err);
// The system's text for `code`, as an OsError of that code gives it: for a
// file system error that is not an OsError, such as std::filesystem's own,
// a user error can say why without carrying the error as its cause.
std::string error_reason(const std::error_code& code);

// `err` as an error code: the generic category for errno values, the system
// category for Windows error codes.
std::error_code error_code_of(int err);

// Whether `err` says that a path or one of its parents does not exist.
bool is_not_found(int err);

// Whether `err` says that something of the name is there already.
bool is_already_exists(int err);

// Whether `err` says that the file system has no room left for this user (a
// full disk, an exhausted quota): every further write there fails alike.
bool is_disk_full(int err);

// A failed operation on a path. It is a filesystem_error, so that callers
// that handle file system failures in general handle these too.
class OsError : public std::filesystem::filesystem_error {
  public:
    // `operation` says what failed ("cannot open file"); `path` may be empty.
    OsError(std::string operation, const std::filesystem::path& path, std::error_code code);
    OsError(std::string operation, const std::filesystem::path& path, int err);

    // "<operation> '<path>': <reason>", or "<operation>: <reason>" without a path.
    const char* what() const noexcept override { return message_.c_str(); }
    // The system's text alone ("No such file or directory").
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
    std::string message_;
};

// Throws OsError for `err` (by default the last system error).
[[noreturn]] void throw_os_error(std::string operation, const std::filesystem::path& path,
                                 int err = last_error());

}  // namespace brix::os
