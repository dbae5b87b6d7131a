/*
 * Tests call_in_exc_handling_context, which runs a callable and returns its result as a Value. On
 * an error it passes a CaughtError and an options map to the handler. A truthy answer from the
 * handler becomes the result, a falsy answer rethrows the very same exception, and an exception
 * thrown by the handler replaces the original. handling_exceptions and handle_exceptions follow
 * the same rule; handle_exceptions wraps a callable so that each call is handled on its own.
 */
#include "brix/handling/exception_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "support/expect_throw.h"

namespace brix::handling {
namespace {

// A handler that records what it was told and answers `result`.
struct RecordingHandler {
    // The default answer is an empty Value, which counts as falsy, so by default every error is
    // recorded and then goes on.
    explicit RecordingHandler(Value answer = Value()) : result(std::move(answer)) {}

    Value result;
    std::vector<CaughtError> seen;
    std::vector<Map> options;

    // The returned handler captures `this`, so the RecordingHandler must outlive every call made
    // through it. Each call records the error and the options, then answers `result`.
    ExceptionHandler handler() {
        return [this](const CaughtError& error, const Map& opts) {
            seen.push_back(error);
            options.push_back(opts);
            return result;
        };
    }
};

TEST(CallInExcHandlingContext, WithoutHandlerOrErrorReturnsTheResult) {
    EXPECT_EQ(call_in_exc_handling_context([] { return 7; }), Value(7));
    // A callable that returns nothing yields an empty Value.
    EXPECT_EQ(call_in_exc_handling_context([] {}), Value());
    RecordingHandler recording;
    EXPECT_EQ(call_in_exc_handling_context([] { return "x"; }, recording.handler()), Value("x"));
    EXPECT_TRUE(recording.seen.empty());
    // Without a handler, an error passes through unchanged.
    EXPECT_THROW(call_in_exc_handling_context([]() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

TEST(CallInExcHandlingContext, TruthyResultHandlesFalsyLetsTheSameErrorGoOn) {
    const UserError error("bad input");
    RecordingHandler handled{Value("recovered")};
    EXPECT_EQ(call_in_exc_handling_context([&]() -> int { throw error; }, handled.handler()),
              Value("recovered"));
    ASSERT_EQ(handled.seen.size(), 1u);
    EXPECT_EQ(handled.seen[0].kind, "UserError");
    EXPECT_EQ(error_text(handled.seen[0].error), "bad input");
    // The CaughtError carries the kind name, the stored error and a non-empty stack.
    EXPECT_FALSE(handled.seen[0].stack.empty());

    // An empty Value, false, 0 and "" all count as falsy. For each of them, the exception that
    // goes on must be the same exception_ptr that was thrown.
    for (const Value& falsy : {Value(), Value(false), Value(0), Value("")}) {
        RecordingHandler declined{falsy};
        std::exception_ptr thrown = std::make_exception_ptr(std::runtime_error("boom"));
        try {
            call_in_exc_handling_context([&] { std::rethrow_exception(thrown); },
                                         declined.handler());
            FAIL() << "no error";
        } catch (...) {
            EXPECT_EQ(std::current_exception(), thrown) << "a different error went on";
        }
        ASSERT_EQ(declined.seen.size(), 1u);
        EXPECT_EQ(declined.seen[0].kind, "std::runtime_error");
    }
}

// UserBreak and ExitRequest reach the handler too. The recording handler declines both, so both
// are rethrown. Their kind names include the namespace.
TEST(CallInExcHandlingContext, HandlerSeesInterruptsAndExitRequestsToo) {
    RecordingHandler recording;
    EXPECT_THROW(call_in_exc_handling_context([] { throw UserBreak(); }, recording.handler()),
                 UserBreak);
    EXPECT_THROW(call_in_exc_handling_context([] { throw ExitRequest(2); }, recording.handler()),
                 ExitRequest);
    ASSERT_EQ(recording.seen.size(), 2u);
    EXPECT_EQ(recording.seen[0].kind, "brix::UserBreak");
    EXPECT_EQ(recording.seen[1].kind, "brix::ExitRequest");
}

// The logic_error thrown by the handler leaves in place of the original UserError.
TEST(CallInExcHandlingContext, FailingHandlerReplacesTheError) {
    const ExceptionHandler failing = [](const CaughtError&, const Map&) -> Value {
        throw std::logic_error("handler broke");
    };
    EXPECT_THROW_THAT(call_in_exc_handling_context([] { throw UserError("original"); }, failing),
                      std::logic_error, "handler broke");
}

// The options map reaches the handler unchanged, and the truthy answer ends the call without an
// error.
TEST(HandlingExceptions, PassesOptionsAndEndsNormallyWhenHandled) {
    RecordingHandler recording{Value(true)};
    EXPECT_NO_THROW(handling_exceptions([] { throw UserError("x"); }, recording.handler(),
                                        Map{{"verbose", true}}));
    ASSERT_EQ(recording.options.size(), 1u);
    EXPECT_EQ(recording.options[0], (Map{{"verbose", true}}));
}

// The wrapper keeps the inner callable's parameters. 6/3 returns 2. Each division by zero is
// handled on its own call and answers -1, so two failing calls leave two records.
TEST(HandleExceptionsDecorator, ForwardsArgumentsAndHandlesEachCall) {
    RecordingHandler recording{Value(-1)};
    const auto divide = handle_exceptions(recording.handler())([](int a, int b) {
        if (b == 0) throw ValueError("division by zero");
        return a / b;
    });
    EXPECT_EQ(divide(6, 3), Value(2));
    EXPECT_EQ(divide(1, 0), Value(-1));
    EXPECT_EQ(divide(1, 0), Value(-1));
    EXPECT_EQ(recording.seen.size(), 2u);
}

}  // namespace
}  // namespace brix::handling
