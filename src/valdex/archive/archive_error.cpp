#include "valdex/archive/archive_error.h"

namespace valdex {

DestinationError::DestinationError(const std::string& message, const brix::os::OsError& error)
    : UserError(message + ": " + error.reason()) {}

}  // namespace valdex
