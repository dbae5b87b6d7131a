/*
 * Tests handlers attached to the root logger through the LoggingTest fixture, whose errors stream
 * collects reports. A StreamHandler writes each formatted record followed by a newline and asks
 * its stream factory only at the first write. It catches failures while emitting and reports them
 * with the record's origin instead of throwing. Filters run before formatting and may rewrite or
 * drop records, and concurrent writes stay whole lines. basic_config installs a set-up only once
 * unless forced.
 */
#include "brix/logging/handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "brix/logging/adapter.h"
#include "brix/logging/basic_config.h"
#include "capture.h"

namespace brix::logging {
namespace {

using ::testing::HasSubstr;
using testing::LoggingTest;

TEST_F(LoggingTest, StreamHandlerWritesFormattedLines) {
    std::ostringstream out;
    auto handler = std::make_shared<StreamHandler>(out);
    handler->set_formatter(std::make_shared<Formatter>("%(levelname)s %(message)s"));
    root_logger().add_handler(handler);
    get_logger("hd1").warning("a %s", "b");
    // A newline inside the message is written as is; only one newline is added after each record.
    get_logger("hd1").error("multi\nline");
    EXPECT_EQ(out.str(), "WARNING a b\nERROR multi\nline\n");
}

TEST_F(LoggingTest, StreamHandlerAsksForItsStreamOnlyWhenItFirstWrites) {
    std::ostringstream out;
    int asked = 0;
    // The factory counts its calls, so the test can show that the stream is built once and only
    // when needed.
    auto handler = std::make_shared<StreamHandler>([&]() -> std::ostream& {
        ++asked;
        return out;
    });
    handler->set_formatter(std::make_shared<Formatter>("%(message)s"));
    root_logger().add_handler(handler);
    root_logger().set_level(WARNING);
    // Filtered records and flushes (the one at exit among them) leave it unbuilt.
    get_logger("hd0").info("not shown");
    handler->flush();
    EXPECT_EQ(asked, 0);
    get_logger("hd0").warning("one");
    get_logger("hd0").warning("two");
    // The second record reuses the stream built for the first.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(out.str(), "one\ntwo\n");
}

TEST_F(LoggingTest, EmitErrorsAreReportedAndNeverReachTheCaller) {
    std::ostringstream out;
    root_logger().add_handler(std::make_shared<StreamHandler>(out));
    // The report names the line of the logging call, which is the next line.
    const int line = __LINE__ + 1;
    // Two %s with one argument makes message formatting fail inside the handler; the caller sees
    // no exception.
    EXPECT_NO_THROW(get_logger("hd2").warning("two %s %s", "only one"));
    // The failing record writes nothing to the stream.
    EXPECT_EQ(out.str(), "");
    // One block: the error, where the call was, the template and its arguments.
    const std::string report = errors.str();
    const std::string head =
        "--- Logging error ---\n"
        "ValueError: not enough arguments in format 'two %s %s'\n"
        "Logged from " __FILE__ ", line " +
        std::to_string(line) + ", in ";
    EXPECT_EQ(report.substr(0, head.size()), head) << report;
    // After ", in " comes the function name, which for a gtest body is TestBody, followed by the
    // template and the repr of its arguments.
    EXPECT_THAT(report, HasSubstr("TestBody\nMessage: 'two %s %s'\nArguments: ['only one']\n"));

    // A stream that fails is reported the same way.
    std::ostringstream broken;
    // With badbit set every write fails, so the handler reports it instead.
    broken.setstate(std::ios::badbit);
    root_logger().clear_handlers();
    root_logger().add_handler(std::make_shared<StreamHandler>(broken));
    // Clearing the reports leaves only the one for this record to check.
    errors.str("");
    EXPECT_NO_THROW(get_logger("hd2").warning("lost"));
    EXPECT_THAT(errors.str(), HasSubstr("writing the log record to its stream failed"));
}

TEST_F(LoggingTest, FilterCanRewriteAndDropRecords) {
    struct Upper : Filter {
        // Returning false drops the record. Changes made here reach the formatter because filters
        // run before formatting: "%s" with 1 becomes "T<1>".
        bool filter(LogRecord& record) override {
            if (record.msg == "drop") return false;
            record.set_field("tag", "T");
            record.msg = "<" + record.msg + ">";
            return true;
        }
    };
    std::ostringstream out;
    auto handler = std::make_shared<StreamHandler>(out);
    handler->set_formatter(std::make_shared<Formatter>("%(tag)s%(message)s"));
    handler->add_filter(std::make_shared<Upper>());
    root_logger().add_handler(handler);
    get_logger("hd3").warning("%s", 1);
    get_logger("hd3").warning("drop");
    EXPECT_EQ(out.str(), "T<1>\n");
}

TEST_F(LoggingTest, NamedFilterPassesTheLoggerAndItsChildrenOnly) {
    Filter filter("a.b");
    struct Case {
        const char* name;
        bool passes;
    };
    for (const auto& c :
         {Case{"a.b", true}, Case{"a.b.c", true}, Case{"a.bc", false}, Case{"a", false}}) {
        LogRecord record;
        record.name = c.name;
        EXPECT_EQ(filter.filter(record), c.passes) << c.name;
    }
}

TEST_F(LoggingTest, LinesFromSeveralThreadsNeverInterleave) {
    std::ostringstream out;
    root_logger().add_handler(std::make_shared<StreamHandler>(out));
    root_logger().set_level(INFO);
    const std::string payload(200, 'x');
    std::vector<std::thread> threads;
    // Four threads each log 200 lines of "t payload", so every whole line is 202 characters. Any
    // interleaving would change a line's length or the count of 800.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) get_logger("hd4").info("%d %s", t, payload);
        });
    }
    for (auto& thread : threads) thread.join();
    std::istringstream lines(out.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_EQ(line.size(), 2 + payload.size()) << line;
    }
    EXPECT_EQ(count, 800);
}

TEST_F(LoggingTest, BasicConfigKeepsAnExistingSetUpUnlessForced) {
    std::ostringstream first, second;
    basic_config({.level = CRITICAL, .stream = &first});
    // The root already has the handler from the first call, so this call changes nothing, not even
    // the level.
    basic_config({.level = DEBUG, .stream = &second});
    EXPECT_EQ(root_logger().level(), CRITICAL);
    basic_config({.level = DEBUG,
                  .format = "%(name)s:%(levelname)s: %(message)s",
                  .stream = &second,
                  .force = true});
    // force removes the earlier handler and installs one new handler, so the first stream gets
    // nothing more.
    EXPECT_EQ(root_logger().handlers().size(), 1u);
    get_logger("hd5").debug("shown");
    EXPECT_EQ(first.str(), "");
    EXPECT_EQ(second.str(), "hd5:DEBUG: shown\n");
}

}  // namespace
}  // namespace brix::logging
