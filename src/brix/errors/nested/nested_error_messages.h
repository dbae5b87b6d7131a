// All the messages of an error's cause chain as texts, for showing a failure
// in one place (a console line, a log record) without its types and stacks.
#pragma once

#include <exception>

#include "brix/value/value.h"

namespace brix {

// The messages of `error`'s cause chain, outermost first: a list of texts in
// which a group of several errors appears as its message followed by one
// nested list per member (a group of one continues with its member's
// messages). A WrappedAsUserError gives "Exception wrapped as user error"
// and then the wrapped error's messages. Console markup is removed from the
// messages unless `keep_markup`.
List nested_error_messages(const std::exception_ptr& error, bool keep_markup = false);

}  // namespace brix
