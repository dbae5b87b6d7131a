// A scope that turns any error leaving its body into a user error, for code
// whose every failure the user could have prevented.
#pragma once

#include <exception>
#include <utility>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"

namespace brix {

// Runs `body` and returns its result. An error leaving it goes to `wrap`
// (called inside the catch block, so std::current_exception() is that
// error), which throws what the caller shows in its place; a user break and
// an exit request pass unchanged: they end the run, they are not failures.
template <typename Body, typename Wrap>
decltype(auto) wrap_failures(Body&& body, Wrap&& wrap) {
    try {
        return std::forward<Body>(body)();
    } catch (const UserBreak&) {
        throw;
    } catch (const ExitRequest&) {
        throw;
    } catch (...) {
        std::forward<Wrap>(wrap)();
        throw;  // `wrap` always throws; this only keeps the compiler content
    }
}

// Runs `body` and returns its result. An error leaving it arrives outside as
// a WrappedAsUserError holding that error (its cause is not set), except a
// user break and an exit request, which pass unchanged.
template <typename Body>
decltype(auto) exception_as_user_error(Body&& body) {
    return wrap_failures(std::forward<Body>(body),
                         [] { throw WrappedAsUserError(std::current_exception()); });
}

}  // namespace brix
