/*
 * Tests that error and make_error build an exception carrying the given message and log it,
 * through a logger or a log function, and that warn logs a warning and also shows a user warning
 * on the error output. Inside a catch block the new error takes the stack of the exception being
 * handled; otherwise it gets a fresh one. The fixture captures root logger records and redirects
 * the error output to a string stream. TearDown puts the error output back before the logging base
 * tears down.
 */
#include "qv/diagnostics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "brix/logging/capture.h"
#include "brix/text/colored.h"
#include "qv/output.h"
#include "qv/warnings.h"

namespace qv {
namespace {

using brix::logging::testing::CaptureHandler;
using brix::text::dark_gray;
using brix::text::yellow;

class DiagnosticsTest : public brix::logging::testing::LoggingTest {
  protected:
    void SetUp() override {
        LoggingTest::SetUp();
        // Capture starts after the base SetUp, so the records hold only what each test logs.
        records = capture_root();
        set_error_output_for_tests(&warnings);
    }
    void TearDown() override {
        set_error_output_for_tests(nullptr);
        LoggingTest::TearDown();
    }

    brix::logging::CallableMsgLoggerAdapter log = brix::logging::get_logger("qv.test");
    std::shared_ptr<CaptureHandler> records;
    std::ostringstream warnings;
};

TEST_F(DiagnosticsTest, ErrorLogsAndReturnsTheErrorWithAStackOnlyWhenUnexpected) {
    brix::UserError user = error<brix::UserError>(log, "Bad value 100%");
    // Taken just before the ValueError call, so the logged line number can be checked against the
    // caller.
    const int line = __LINE__ + 1;
    brix::ValueError other = error<brix::ValueError>(log, "Broken");

    EXPECT_EQ(std::string(user.what()), "Bad value 100%");
    EXPECT_EQ(std::string(other.what()), "Broken");
    ASSERT_EQ(records->records.size(), 2u);
    EXPECT_EQ(records->records[0].levelno, brix::logging::ERROR);
    EXPECT_EQ(records->records[0].get_message(), "Bad value 100%");
    // A UserError logs with no stack, while a ValueError, as an unexpected error, logs one.
    EXPECT_EQ(records->records[0].stack_info, "");
    EXPECT_NE(records->records[1].stack_info, "");
    EXPECT_EQ(records->records[1].lineno, line);
}

TEST_F(DiagnosticsTest, ErrorsMadeWhileHandlingOneCarryItsStack) {
    const brix::ValueError handled("root cause");
    try {
        throw handled;
    } catch (const brix::ValueError&) {
        const brix::UserError made = error<brix::UserError>(log, "Failed");
        // The error made inside the handler takes the stack of the exception in flight rather than
        // a fresh one, and make_error does the same.
        EXPECT_EQ(made.stack().to_string(), handled.stack().to_string());
        const brix::UserError made_too =
            make_error<brix::UserError>(log_function(log, brix::logging::INFO), "Failed");
        EXPECT_EQ(made_too.stack().to_string(), handled.stack().to_string());
    }
    const brix::UserError outside = error<brix::UserError>(log, "Failed");
    // Once the handler is left, no exception is in flight, so a fresh stack is taken and it
    // differs.
    EXPECT_NE(outside.stack().to_string(), handled.stack().to_string());
}

TEST_F(DiagnosticsTest, MakeErrorLogsThroughTheGivenFunction) {
    const brix::UserError made =
        make_error<brix::UserError>(log_function(log, brix::logging::WARNING), "Check %d");
    // No arguments are passed, so the %d stays as written in both the error text and the logged
    // message.
    EXPECT_EQ(std::string(made.what()), "Check %d");
    ASSERT_EQ(records->records.size(), 1u);
    EXPECT_EQ(records->records[0].levelno, brix::logging::WARNING);
    EXPECT_EQ(records->records[0].get_message(), "Check %d");
}

TEST_F(DiagnosticsTest, WarnLogsAndShowsAUserWarningAtTheCallersLine) {
    warn(log, "Careful");
    // The warn call is one line up, so both the record and the shown warning point at the caller,
    // not inside warn.
    const int line = __LINE__ - 1;
    ASSERT_EQ(records->records.size(), 1u);
    EXPECT_EQ(records->records[0].levelno, brix::logging::WARNING);
    EXPECT_EQ(records->records[0].lineno, line);
    EXPECT_EQ(warnings.str(), dark_gray(std::string(__FILE__) + ":" + std::to_string(line) + ": ") +
                                  "User warning: " + yellow("Careful") + "\n");
}

TEST(WarningDisplayTest, OneLineWithLocationCategoryAndMessage) {
    struct Case {
        WarningCategory category;
        std::string shown;
    };
    const Case cases[] = {
        {WarningCategory::User, "User warning"},
        {WarningCategory::Deprecation, "Deprecation warning"},
        {WarningCategory::Runtime, "Runtime warning"},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        show_warning({"w", c.category, "m", 7}, &stream);
        EXPECT_EQ(stream.str(), dark_gray("m:7: ") + c.shown + ": " + yellow("w") + "\n");
    }
}

}  // namespace
}  // namespace qv
