/*
 * Builds a DestinationError whose message ends with the system's reason, also keeping that reason
 * and whether the disk is full.
 */
#include "valdex/archive/archive_error.h"

namespace valdex {

DestinationError::DestinationError(const std::string& message, const brix::os::OsError& error)
    : UserError(message + ": " + error.reason()),
      reason_(error.reason()),
      disk_full_(brix::os::is_disk_full(error.code().value())) {}

}  // namespace valdex
