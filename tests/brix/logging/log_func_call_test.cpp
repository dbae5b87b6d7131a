/*
 * Tests log_func_call, which wraps a function so that each call first logs "calling name(**{...})"
 * at DEBUG. The arguments are bound to the given names, confidential values are masked, surplus
 * arguments go under 'args', and values without a conversion to brix::Value show their type name.
 * When DEBUG is disabled nothing is bound, and the wrapped function's result and exceptions pass
 * through unchanged.
 */
#include "brix/logging/log_func_call.h"

#include <gtest/gtest.h>

#include "brix/text/strip_ansi.h"
#include "capture.h"

namespace brix::logging {
namespace {

using testing::LoggingTest;

// Counts its conversions to brix::Value, which binding needs.
struct Counted {
    // The counter lives outside the object, so all copies add to the same count.
    int* conversions;
    operator brix::Value() const {
        ++*conversions;
        return brix::Value("counted");
    }
};

// Opaque has no conversion to brix::Value, so the log shows its type name instead of a value.
struct Opaque {};

TEST_F(LoggingTest, CallIsLoggedWithBoundArgumentsAndSecretsHidden) {
    auto capture = capture_root(DEBUG);
    const auto log = get_logger("valdex.entry-point.extract");
    auto extract = log_func_call(log, "extract", {"dest_dir", "password"},
                                 [](const std::string& dest, const brix::Value& password) {
                                     // The wrapped function gets the real password and reads it
                                     // through revealed().
                                     return dest + ":" + password.revealed().str();
                                 });
    const std::string result =
        extract(std::string("/target"), brix::Value::confidential("hunter2"));
    EXPECT_EQ(result, "/target:hunter2") << "the function gets the real values";
    ASSERT_EQ(capture->records.size(), 1u);
    EXPECT_EQ(capture->records[0].levelno, DEBUG);
    // The logged line may carry colour escapes, so they are stripped before comparing.
    EXPECT_EQ(brix::text::strip_ansi(capture->lines[0]),
              "calling extract(**{'dest_dir': '/target', 'password': '********'})");
}

TEST_F(LoggingTest, SurplusAndUnprintableArgumentsAreStillShown) {
    auto capture = capture_root(DEBUG);
    // Only one name is given for three arguments: the first is bound to 'first' and the other two
    // are listed under 'args'.
    auto call = log_func_call(get_logger("lf"), "run", {"first"}, [](int, Opaque, int) {});
    call(1, Opaque{}, 3);
    ASSERT_EQ(capture->lines.size(), 1u);
    EXPECT_EQ(brix::text::strip_ansi(capture->lines[0]),
              "calling run(**{'first': 1, 'args': ['<brix::logging::(anonymous "
              "namespace)::Opaque>', 3]})");
}

TEST_F(LoggingTest, WithDebugDisabledNothingIsBoundOrFormatted) {
    auto capture = capture_root(INFO);
    int conversions = 0;
    int calls = 0;
    auto call =
        log_func_call(get_logger("lf"), "f", {"x"}, [&](const Counted&) { return ++calls; });
    // At INFO the function still runs and returns, but its argument is never converted for
    // logging.
    EXPECT_EQ(call(Counted{&conversions}), 1);
    EXPECT_EQ(conversions, 0);
    EXPECT_TRUE(capture->records.empty());

    root_logger().set_level(DEBUG);
    call(Counted{&conversions});
    // With DEBUG on, binding converts the argument once for the log line.
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(LoggingTest, ErrorsOfTheWrappedFunctionPassThrough) {
    capture_root(DEBUG);
    auto call =
        log_func_call(get_logger("lf"), "fail", {}, [] { throw std::runtime_error("inner"); });
    EXPECT_THROW(call(), std::runtime_error);
}

}  // namespace
}  // namespace brix::logging
