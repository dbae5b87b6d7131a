#include "valdex/archive/archive_error.h"

#include <system_error>

namespace valdex {

std::exception_ptr system_error_ptr(int err) {
    return std::make_exception_ptr(std::system_error(err, std::generic_category()));
}

}  // namespace valdex
