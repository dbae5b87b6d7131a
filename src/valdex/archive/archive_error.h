// Errors of the archive engine.
#pragma once

#include <exception>
#include <string>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "brix/os/os_error.h"

namespace valdex {

// An archive that cannot be opened or read to the end (missing, truncated,
// corrupt, not of the expected kind). Not the user's doing in a shipped
// installer, so it is reported as an unexpected error.
class ArchiveError : public brix::Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "ArchiveError"; }
};

// The destination cannot be written (read-only, full disk, no permission,
// cannot be created): something the user can mend, so a user error. The
// system's reason goes into the message rather than into a cause: an error
// is reported as a user error only when its deepest cause is one.
class DestinationError : public brix::UserError {
  public:
    // `message`, then ": " and the system's reason of `error`.
    DestinationError(const std::string& message, const brix::os::OsError& error);
    std::string type_name() const override { return "DestinationError"; }
    // The system's reason alone ("Permission denied").
    const std::string& reason() const { return reason_; }
    // Whether the file system has no room left (see brix::os::is_disk_full).
    bool disk_full() const { return disk_full_; }

  private:
    std::string reason_;
    bool disk_full_;
};

// The reasons of MemberRefused that more than one check gives.
inline constexpr const char* IN_THE_WAY = "is in the way";
inline constexpr const char* MORE_THAN_LISTED = "it holds more bytes than listed";

// One archive member that is refused (a link, a device, an unsafe name, a
// parent path that leads outside the destination); extraction goes on with
// the other members.
class MemberRefused : public brix::Error {
  public:
    // `message` names the member and says why; `reason` says why in a few
    // words that are the same for every member refused alike ("is in the
    // way"), for a report that counts them.
    MemberRefused(const std::string& message, std::string reason)
        : Error(message), reason_(std::move(reason)) {}
    std::string type_name() const override { return "MemberRefused"; }
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

}  // namespace valdex
