/*
 * Checks the logger adapter that get_logger returns, using a capture handler on the root logger
 * that keeps every record and its formatted text. Printf-style arguments stay on the record and
 * are formatted only when the record is emitted. Callable messages run only when their level is
 * enabled. The caller's source location, dotted child names, the in-flight error with its causes,
 * and LogOptions all reach the record. Each test relies on LoggingTest resetting the loggers, so
 * names such as ad1 carry no handlers or levels into other tests.
 */
#include "brix/logging/adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "brix/errors/error.h"
#include "capture.h"

namespace brix::logging {
namespace {

using ::testing::HasSubstr;
using testing::LoggingTest;

TEST_F(LoggingTest, ArgumentsAreFormattedIntoTheMessageWhenEmitted) {
    auto capture = capture_root();
    const auto log = get_logger("ad1");
    // A std::filesystem::path for %s and an unsigned count for %d are both accepted. The record
    // keeps the raw template and its three arguments, and the text appears only in the handler's
    // formatted line.
    log.info("Extracting %s to %s (%d files)", "a.txt", std::filesystem::path("/t"), 3u);
    ASSERT_EQ(capture->records.size(), 1u);
    const LogRecord& record = capture->records[0];
    EXPECT_EQ(record.msg, "Extracting %s to %s (%d files)");
    EXPECT_EQ(record.args.size(), 3u);
    EXPECT_EQ(capture->lines[0], "Extracting a.txt to /t (3 files)");
    EXPECT_EQ(record.levelname, "INFO");
    EXPECT_EQ(record.name, "ad1");
}

TEST_F(LoggingTest, CallableMessageAtDisabledLevelIsNeverCalled) {
    // With the root at INFO, debug is disabled, so the lambda must not run at all.
    auto capture = capture_root(INFO);
    bool called = false;
    get_logger("ad2").debug([&](auto& emit) {
        called = true;
        emit("never");
    });
    EXPECT_FALSE(called);
    // At an enabled level, each emit call inside the lambda becomes a record of its own, which
    // gives two lines.
    get_logger("ad2").info([&](auto& emit) {
        called = true;
        emit("first %s", 1);
        emit("second");
    });
    EXPECT_TRUE(called);
    ASSERT_EQ(capture->lines.size(), 2u);
    EXPECT_EQ(capture->lines[0], "first 1");
    EXPECT_EQ(capture->lines[1], "second");
}

TEST_F(LoggingTest, RecordsTheCallersSourceLocationForBothMessageKinds) {
    auto capture = capture_root();
    const auto log = get_logger("ad3");
    // __LINE__ + 1 is the line of the next logging call, so this fails if the adapter records its
    // own location instead of the caller's.
    const int text_line = __LINE__ + 1;
    log.warning("text %s", "x");
    const int callable_line = __LINE__ + 1;
    log.warning([](auto& emit) { emit("callable"); });
    ASSERT_EQ(capture->records.size(), 2u);
    for (const auto& record : capture->records) {
        EXPECT_EQ(std::filesystem::path(record.pathname).filename(), "adapter_test.cpp");
        EXPECT_THAT(record.funcName, HasSubstr("TestBody"));
    }
    EXPECT_EQ(capture->records[0].lineno, text_line);
    EXPECT_EQ(capture->records[1].lineno, callable_line);
}

TEST_F(LoggingTest, GetChildKeepsCallableMessages) {
    auto capture = capture_root();
    const auto child = get_logger("valdex").get_child("entry-point");
    EXPECT_EQ(child.name(), "valdex.entry-point");
    // The child wraps the same registry logger that plain_logger returns for the dotted name; the
    // two are compared by address.
    EXPECT_EQ(&child.logger(), &plain_logger("valdex.entry-point"));
    child.info([](auto& emit) { emit("from %s", "child"); });
    ASSERT_EQ(capture->records.size(), 1u);
    EXPECT_EQ(capture->records[0].name, "valdex.entry-point");
    EXPECT_EQ(capture->lines[0], "from child");
}

TEST_F(LoggingTest, ExceptionAttachesTheCurrentErrorWithItsCauses) {
    auto capture = capture_root();
    const auto log = get_logger("ad4");
    try {
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            // The nested throw makes the Error carry the runtime_error as its cause, so the logged
            // text must hold both messages.
            throw brix::Error("cannot write 'x'", std::current_exception());
        }
    } catch (...) {
        log.exception("Writing failed for %s", "x");
    }
    ASSERT_EQ(capture->records.size(), 1u);
    EXPECT_EQ(capture->records[0].levelno, ERROR);
    const std::string& text = capture->lines[0];
    // rfind at position 0 tests for a prefix: the formatted message comes first, then a newline,
    // then the error text.
    EXPECT_EQ(text.rfind("Writing failed for x\n", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr("cannot write 'x'"));
    EXPECT_THAT(text, HasSubstr("disk full"));
}

TEST_F(LoggingTest, OptionsCarryStackAndExtraFieldsToTheRecord) {
    auto capture = capture_root();
    get_logger("ad5").info(LogOptions{.stack_info = true, .extra = {{"step", 2}}}, "go");
    ASSERT_EQ(capture->records.size(), 1u);
    EXPECT_EQ(capture->records[0].stack_info.rfind("Stack (most recent call last):\n", 0), 0u);
    EXPECT_EQ(capture->records[0].field("step"), brix::Value(2));
}

}  // namespace
}  // namespace brix::logging
