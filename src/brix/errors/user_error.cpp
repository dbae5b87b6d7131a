/*
 * Builds the wrapper's text as its fixed message followed by the wrapped error's text.
 */
#include "brix/errors/user_error.h"

namespace brix {

WrappedAsUserError::WrappedAsUserError(std::exception_ptr wrapped)
    : UserError("Exception wrapped as user error"), wrapped_(std::move(wrapped)) {
    set_text(message() + ": " + error_text(wrapped_));
}

}  // namespace brix
