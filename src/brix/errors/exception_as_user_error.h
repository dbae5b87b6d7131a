// A scope that turns any error leaving its body into a user error, for code
// whose every failure the user could have prevented.
#pragma once

#include <exception>
#include <utility>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"

namespace brix {

// Runs `body` and returns its result. An error leaving it arrives outside as
// a WrappedAsUserError holding that error (its cause is not set), except a
// user break and an exit request: those end the run, they are not failures
// to report, so they pass unchanged.
template <typename Body>
decltype(auto) exception_as_user_error(Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const UserBreak&) {
        throw;
    } catch (const ExitRequest&) {
        throw;
    } catch (...) {
        throw WrappedAsUserError(std::current_exception());
    }
}

}  // namespace brix
