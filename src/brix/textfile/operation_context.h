// Failure scopes that say what was being done: any error leaving the body
// arrives outside as a UserError "while " + operation, with that error as its
// cause, so a report reads from the outermost operation down to the root
// cause.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "brix/errors/exception_as_user_error.h"
#include "brix/errors/user_error.h"

namespace brix::textfile {

// Runs `body` and returns its result. A user break and an exit request end
// the run rather than fail it, so they pass unchanged. (A scope object can't
// replace an error passing through its destructor, hence a function around
// the body.)
template <typename Body>
decltype(auto) operation_context(std::string_view operation, Body&& body) {
    return wrap_failures(std::forward<Body>(body), [operation] {
        throw UserError("while " + std::string(operation), std::current_exception());
    });
}

}  // namespace brix::textfile
