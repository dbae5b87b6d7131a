/*
 * Tests the standard handler from user_error_handler when several layers of it wrap one body. A
 * user error is printed once in colour on standard output and logged once at ERROR; then an
 * ExitRequest with status 1 ends the run. In debug mode the same printing happens, but the
 * original error goes on. Unexpected errors pass through unprinted, and an inner ExitRequest keeps
 * its status through the outer layers. Log records are caught by a handler on the parent logger
 * "t".
 */
#include "brix/handling/handle_user_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "brix/logging/handler.h"
#include "brix/logging/logger.h"
#include "brix/runmode/debug_ctx.h"

namespace brix::handling {
namespace {

// Keeps every record it is given.
class RecordingLogHandler : public logging::Handler {
  public:
    std::vector<logging::LogRecord> seen;

  private:
    // Stores a copy of each record, so tests can later read its level, logger name, message and
    // exc_info.
    void emit(logging::LogRecord& record) override { seen.push_back(record); }
};

std::string red(const std::string& text) {
    return "\x1b[31;1m" + text + "\x1b[0m";
}

// Captures standard output around the standard handler.
class HandleUserError : public ::testing::Test {
  protected:
    // Loggers are reset first so that no record from another test can show up. The recording
    // handler sits on "t", and records logged through "t.exc" are expected to reach it.
    void SetUp() override {
        logging::reset_loggers_for_tests();
        logging::plain_logger("t").set_level(logging::ERROR);
        logging::plain_logger("t").add_handler(records);
    }
    // Debug mode and the loggers are global state, so both are reset after each test.
    void TearDown() override {
        reset_debug_ctx_for_tests();
        logging::reset_loggers_for_tests();
    }

    std::shared_ptr<RecordingLogHandler> records = std::make_shared<RecordingLogHandler>();

    // Runs `body` under `layers` nested standard-handler layers that log
    // through "t.exc"; returns what was printed and the exit status requested
    // (-1: the error went on, 0: none).
    std::pair<std::string, int> run(const std::function<void()>& body, int layers = 1) {
        // Each pass of the loop wraps the previous callable, so the layer added last is the
        // outermost. With layers = 3 an error meets three handlers.
        std::function<void()> wrapped = body;
        for (int i = 0; i < layers; ++i) {
            wrapped = [inner = wrapped] {
                handle_exceptions_decorator(inner,
                                            user_error_handler(logging::get_logger("t.exc")))();
            };
        }
        ::testing::internal::CaptureStdout();
        // Stays 0 when the body ends normally or the error is handled without an ExitRequest. An
        // ExitRequest gives its own status, and any other error gives -1.
        int status = 0;
        try {
            wrapped();
        } catch (const ExitRequest& request) {
            status = request.status();
        } catch (...) {
            status = -1;
        }
        return {::testing::internal::GetCapturedStdout(), status};
    }
};

// Three layers see the error, yet it is printed once, so the outer layers must recognise it as
// already reported.
TEST_F(HandleUserError, UserErrorPrintedOnceThenExitRequest) {
    const auto [out, status] = run([] { throw UserError("Test UserError"); }, 3);
    EXPECT_EQ(out, "\x1b[31;1mTest UserError\x1b[0m\n");
    EXPECT_EQ(status, 1);
}

// Debug mode still prints once, but no ExitRequest follows; the error itself leaves all three
// layers, giving -1.
TEST_F(HandleUserError, DebugModePrintsOnceAndLetsTheErrorGoOn) {
    debug_ctx.set_debug(true);
    const auto [out, status] = run([] { throw UserError("Test UserError"); }, 3);
    EXPECT_EQ(out, "\x1b[31;1mTest UserError\x1b[0m\n");
    EXPECT_EQ(status, -1);
}

TEST_F(HandleUserError, UnexpectedErrorGoesOnUnprinted) {
    const auto [out, status] = run([] { throw std::runtime_error("boom"); }, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(status, -1);
}

// Two layers let an ExitRequest from the body through with its status 7 and print nothing.
TEST_F(HandleUserError, InnerExitRequestKeepsItsStatus) {
    const auto [out, status] = run([] { throw ExitRequest(7); }, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(status, 7);
}

TEST_F(HandleUserError, ANewErrorWithTheSameTextIsReportedAgain) {
    // A new error object is reported even when its text repeats an earlier one.
    for (int i = 0; i < 2; ++i) {
        const auto [out, status] = run([] { throw StopApplication("again"); }, 2);
        EXPECT_EQ(out, "\x1b[31;1magain\x1b[0m\n");
        EXPECT_EQ(status, 1);
    }
}

// At ERROR the single record holds the coloured message and no exc_info. Once "t" is lowered to
// DEBUG, an unexpected error is logged with its plain text and has the error attached as exc_info.
// Its percent sign must come back unchanged from get_message.
TEST_F(HandleUserError, LogsAtErrorOnceWithTheStackOnlyForDebugLoggers) {
    run([] { throw UserError("Test UserError"); }, 3);
    ASSERT_EQ(records->seen.size(), 1u);
    EXPECT_EQ(records->seen[0].levelno, logging::ERROR);
    EXPECT_EQ(records->seen[0].name, "t.exc");
    EXPECT_EQ(records->seen[0].get_message(), red("Test UserError"));
    EXPECT_EQ(records->seen[0].exc_info, nullptr);

    logging::plain_logger("t").set_level(logging::DEBUG);
    run([] { throw std::runtime_error("100% broken"); }, 2);
    ASSERT_EQ(records->seen.size(), 2u);
    EXPECT_EQ(records->seen[1].get_message(), "100% broken");
    EXPECT_EQ(error_text(records->seen[1].exc_info), "100% broken");
}

// Called directly without a logger, handle_user_error prints the message and throws ExitRequest,
// and the recording handler receives nothing.
TEST_F(HandleUserError, WithoutLoggerOnlyPrints) {
    CaughtError caught = caught_error(std::make_exception_ptr(UserError("no log")));
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(handle_user_error(caught), ExitRequest);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), red("no log") + "\n");
    EXPECT_TRUE(records->seen.empty());
}

}  // namespace
}  // namespace brix::handling
