/*
 * Tests PreciseTimeFormatter's %Nf date directive for fractions of a second, and
 * PrefixedFormatter. PrefixedFormatter writes a formatted prefix before the first line of the
 * message and pads every later line to the prefix's visible width. Every kind of line end splits
 * lines, and an optional indent template follows the prefix on each line. With colour off, escapes
 * are removed from the message but not from the prefix. An exception trace is shown once under the
 * prefix and then removed from the record.
 */
#include "brix/logging/prefixed_formatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/errors/error.h"
#include "brix/logging/levels.h"

namespace brix::logging {
namespace {

using ::testing::HasSubstr;

// Local time depends on the zone, but its seconds do not: 08.123456 here.
constexpr std::int64_t CREATED_US = 1'709'618'828'123'456;

// Builds a WARNING record named "Brix.Logs" with the fixed creation time, so only the seconds and
// fractions are checked.
LogRecord sample(std::string msg, brix::List args = {}) {
    LogRecord record = make_record("Brix.Logs", WARNING, std::move(msg), std::move(args),
                                   std::source_location::current());
    record.created_us = CREATED_US;
    return record;
}

// Splits on '\n' and keeps the piece after the last one, so text without a newline gives one
// element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n');; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

TEST(PreciseTimeFormatter, FractionsOfTheSecond) {
    struct Case {
        std::optional<std::string> datefmt;
        std::string expected_end;
    };
    const Case cases[] = {
        {"%S.%3f", "08.123"}, {"%S.%f", "08.123456"}, {"%S,%1f|%9f", "08,1|123456"},
        {"%S %%f", "08 %f"},  {"%S", "08"},           {std::nullopt, ":08.123"},
    };
    const PreciseTimeFormatter formatter;
    for (const auto& c : cases) {
        const std::string text = formatter.format_time(sample("m"), c.datefmt);
        EXPECT_TRUE(text.ends_with(c.expected_end)) << c.datefmt.value_or("<none>") << ": " << text;
    }
    // 23 characters: the date and time, a dot and three digits of milliseconds.
    EXPECT_EQ(formatter.format_time(sample("m"), std::nullopt).size(), 23u)
        << "YYYY-MM-DD HH:MM:SS.mmm";
}

TEST(PrefixedFormatter, ContinuationLinesStandUnderThePrefix) {
    // Eleven visible characters, coloured.
    const PrefixedFormatter formatter("%(message)s", "\x1b[36m%(name)s: \x1b[0m");
    // "\r\n" counts as a single break, and the argument 3 is still applied to the last line.
    LogRecord record = sample("one\ntwo\r\nthree %d", {3});
    EXPECT_EQ(
        lines_of(formatter.format(record)),
        (std::vector<std::string>{"\x1b[36mBrix.Logs: \x1b[0mone", std::string(11, ' ') + "two",
                                  std::string(11, ' ') + "three 3"}));
}

TEST(PrefixedFormatter, EveryKindOfLineEndStartsALineUnderThePrefix) {
    const PrefixedFormatter formatter("%(message)s", "> ");
    // \v, \f and each of the two multibyte UTF-8 sequences start a line under the prefix; the
    // final "\n" adds no empty last line.
    LogRecord record = sample(
        "a\vb\fc\xc2\x85"
        "d\xe2\x80\xa8"
        "e\n");
    EXPECT_EQ(formatter.format(record), "> a\n  b\n  c\n  d\n  e");
    LogRecord empty = sample("");
    // An empty message leaves only the prefix.
    EXPECT_EQ(formatter.format(empty), "> ");
}

TEST(PrefixedFormatter, IndentFollowsThePrefixOnEveryLine) {
    const PrefixedFormatter formatter("%(message)s", "%(levelname)s ", "%(indent)s");
    LogRecord record = sample("a\nb");
    record.set_field("indent", "..");
    // Continuation lines get eight spaces for "WARNING " and then the indent again.
    EXPECT_EQ(formatter.format(record), "WARNING ..a\n        ..b");
}

TEST(PrefixedFormatter, WithoutColourTheMessageLosesItsEscapesNotThePrefix) {
    // The fourth argument turns colour off.
    const PrefixedFormatter formatter("%(message)s", "\x1b[1m>\x1b[0m ", "", false);
    LogRecord record = sample("\x1b[31;1mred\x1b[0m and plain");
    EXPECT_EQ(formatter.format(record), "\x1b[1m>\x1b[0m red and plain");
}

TEST(PrefixedFormatter, TheTraceIsShownOnceUnderThePrefix) {
    const PrefixedFormatter formatter("%(message)s", "[%(levelname)s] ");
    LogRecord record = sample("failed");
    record.exc_info = std::make_exception_ptr(brix::ValueError("the unique cause"));
    const std::string text = formatter.format(record);
    const auto lines = lines_of(text);
    ASSERT_GT(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0], "[WARNING] failed");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Ten spaces match the width of "[WARNING] ".
        EXPECT_TRUE(lines[i].starts_with(std::string(10, ' '))) << lines[i];
    }
    EXPECT_EQ(text.find("the unique cause"), text.rfind("the unique cause")) << text;
    EXPECT_THAT(text, HasSubstr("the unique cause"));
    // format() takes the error off the record, so later handlers do not print the trace again.
    EXPECT_FALSE(record.exc_info) << "later handlers see the record without its error";
}

TEST(PrefixedFormatter, WithoutAPrefixOnlyTheMessage) {
    const PrefixedFormatter formatter;
    LogRecord record = sample("just this\nand this");
    // With no prefix the message is returned as is, newlines included.
    EXPECT_EQ(formatter.format(record), "just this\nand this");
}

}  // namespace
}  // namespace brix::logging
