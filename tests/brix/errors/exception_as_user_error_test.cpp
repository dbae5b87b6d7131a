/*
 * Checks that exception_as_user_error runs the callable and returns its value, or returns nothing
 * for a void callable. Any exception the callable throws is rethrown as WrappedAsUserError,
 * including UserError and non-exception values such as an int. UserBreak and ExitRequest pass
 * through unchanged, and ExitRequest keeps its status.
 */
#include "brix/errors/exception_as_user_error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/expect_throw.h"

namespace brix {
namespace {

TEST(ExceptionAsUserError, BodyEndingNormallyIsUnaffected) {
    EXPECT_EQ(exception_as_user_error([] { return 42; }), 42);
    int calls = 0;
    // A void callable also works, and it runs exactly once.
    exception_as_user_error([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(ExceptionAsUserError, ErrorArrivesWrappedWithoutCause) {
    EXPECT_THROW_THAT(
        exception_as_user_error([]() -> int { throw std::runtime_error("disk full"); }),
        WrappedAsUserError, [&](const WrappedAsUserError& e) {
            EXPECT_EQ(error_text(e.exception()), "disk full");
            // The thrown error is kept as exception() and not as a cause, so cause() stays null.
            EXPECT_EQ(e.cause(), nullptr);
            EXPECT_EQ(e.message(), "Exception wrapped as user error");
            // what() joins the fixed message and the inner error's text with ": ".
            EXPECT_STREQ(e.what(), "Exception wrapped as user error: disk full");
        });
}

TEST(ExceptionAsUserError, WrapsUserErrorsAndForeignValuesToo) {
    EXPECT_THROW_THAT(exception_as_user_error([] { throw UserError("bad input"); }),
                      WrappedAsUserError, [&](const WrappedAsUserError& e) {
                          // Even a UserError is wrapped rather than passed through.
                          EXPECT_EQ(error_type_name(e.exception()), "UserError");
                      });
    EXPECT_THROW_THAT(exception_as_user_error([] { throw 7; }), WrappedAsUserError,
                      "Exception wrapped as user error: unknown error");
}

TEST(ExceptionAsUserError, UserBreakAndExitRequestPassUnchanged) {
    EXPECT_THROW(exception_as_user_error([] { throw UserBreak(); }), UserBreak);
    EXPECT_THROW_THAT(exception_as_user_error([] { throw ExitRequest(4); }), ExitRequest,
                      [&](const ExitRequest& e) { EXPECT_EQ(e.status(), 4); });
}

}  // namespace
}  // namespace brix
