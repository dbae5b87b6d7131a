#include "valdex/archive/archive_error.h"

#include <system_error>

namespace valdex {

DestinationError::DestinationError(const std::string& message, int err)
    : UserError(err == 0
                    ? message
                    : message + ": " + std::error_code(err, std::generic_category()).message()) {}

std::exception_ptr system_error_ptr(int err) {
    return std::make_exception_ptr(std::system_error(err, std::generic_category()));
}

}  // namespace valdex
