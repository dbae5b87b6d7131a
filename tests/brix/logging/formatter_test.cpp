/*
 * Tests Formatter by building one fixed record with sample_record, formatting it under percent,
 * brace or dollar format strings, and comparing the exact output or the error text. The record's
 * fixed thread, level and message make width, alignment and precision cases exact. Only the year
 * is taken from the creation time, so results do not depend on the time zone. The tests also check
 * that defaults fill fields a record lacks, and that a bad format fails at construction, or at
 * format() when validation is off. They check the default asctime layout and that exception text
 * is appended once.
 */
#include "brix/logging/formatter.h"

#include "brix/logging/levels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/errors/error.h"
#include "support/expect_throw.h"

namespace brix::logging {
namespace {

using ::testing::HasSubstr;

// Builds a WARNING record whose message renders as "value 'a b' of 7": %r quotes the string
// argument and %s prints 7. The source location is the call in this file, which is why module and
// filename below read formatter_test.
LogRecord sample_record() {
    LogRecord record = make_record("Brix.App.config", WARNING, "value %r of %s", {"a b", 7},
                                   std::source_location::current());
    // A fixed four-digit thread id makes padding exact: width 6 adds two spaces or two zeros.
    record.thread = 4711;
    // 2024-03-05 06:07:08.123456 local time is not fixed, so tests that show
    // time use a date format only.
    record.created_us = 1'709'618'828'123'456;
    return record;
}

TEST(Formatter, FieldsWithWidthAndAlignment) {
    struct Case {
        const char* format;
        const char* expected;
    };
    // Precision .4 cuts WARNING to WARN, WARNING's levelno prints as 30, and "%%" is a literal
    // percent sign.
    const Case cases[] = {
        {"%(thread)6d|", "  4711|"},
        {"%(thread)-6d|", "4711  |"},
        {"%(thread)06d|", "004711|"},
        {"[%(levelname)-8s]", "[WARNING ]"},
        {"[%(levelname)8s]", "[ WARNING]"},
        {"%(levelname).4s", "WARN"},
        {"%(name)s:%(levelname)s: %(message)s", "Brix.App.config:WARNING: value 'a b' of 7"},
        {"%(levelno)d %(module)s %(filename)s", "30 formatter_test formatter_test.cpp"},
        {"100%% %(message)s", "100% value 'a b' of 7"},
    };
    for (const auto& c : cases) {
        // Each case formats a new record, so nothing one format leaves on the record reaches the
        // next case.
        LogRecord record = sample_record();
        EXPECT_EQ(Formatter(c.format).format(record), c.expected) << c.format;
    }
}

TEST(Formatter, BraceAndDollarStylesNameTheSameFields) {
    struct Case {
        FormatStyle style;
        const char* format;
        const char* expected;
    };
    // Brace specs work like percent ones: ":<8" pads WARNING to eight columns, "03d" turns 30 into
    // 030, "!r" quotes, and doubled braces are literal. In dollar style "$$" is a literal dollar,
    // and "${thread}x" keeps the x out of the field name.
    const Case cases[] = {
        {FormatStyle::Brace, "{name}:{levelname}: {message}",
         "Brix.App.config:WARNING: value 'a b' of 7"},
        {FormatStyle::Brace, "[{levelname:<8}] {thread:>6}|{levelno:03d}", "[WARNING ]   4711|030"},
        {FormatStyle::Brace, "{name!r} {{literal}}", "'Brix.App.config' {literal}"},
        {FormatStyle::Dollar, "$name:${levelname}: $message",
         "Brix.App.config:WARNING: value 'a b' of 7"},
        {FormatStyle::Dollar, "$$5 ${thread}x", "$5 4711x"},
        {FormatStyle::Percent, "%(levelname)s", "WARNING"},
    };
    for (const auto& c : cases) {
        LogRecord record = sample_record();
        EXPECT_EQ(Formatter(c.format, {.style = c.style}).format(record), c.expected) << c.format;
    }
    // asctime is formatted when any style shows it.
    for (const auto& [style, format] : {std::pair{FormatStyle::Brace, "{asctime}"},
                                        std::pair{FormatStyle::Dollar, "${asctime}"}}) {
        LogRecord record = sample_record();
        // A datefmt of "%Y" renders only the year, 2024.
        EXPECT_EQ(Formatter(format, {.datefmt = "%Y", .style = style}).format(record), "2024")
            << format;
    }
}

TEST(Formatter, DefaultsStandInForFieldsARecordLacks) {
    // The default for "name" is never used because every record has a name; only missing fields
    // fall back.
    const FormatOptions options{.defaults = Map{{"tag", "-"}, {"name", "never"}}};
    LogRecord record = sample_record();
    EXPECT_EQ(Formatter("%(tag)s %(name)s", options).format(record), "- Brix.App.config");
    // Once the record has its own "tag", that value wins over the default.
    record.set_field("tag", "T");
    EXPECT_EQ(Formatter("%(tag)s", options).format(record), "T");
    FormatOptions braces = options;
    braces.style = FormatStyle::Brace;
    // Brace style reads the same defaults.
    EXPECT_EQ(Formatter("{tag}", braces).format(record), "T");
}

TEST(Formatter, FormatsThatDoNotParseFailNowOrWhenValidationIsOffAtEachRecord) {
    struct Case {
        FormatStyle style;
        const char* format;
        const char* fault;
    };
    // The dollar error counts columns from 1: the lone '$' in "cost: 5$" is the eighth character.
    const Case cases[] = {
        {FormatStyle::Percent, "%(name", "incomplete format"},
        {FormatStyle::Brace, "{name", "single '{' without a closing '}'"},
        {FormatStyle::Brace, "{} {0}", "has a field without a name: {}"},
        {FormatStyle::Dollar, "cost: 5$", "Invalid placeholder at line 1, column 8"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW_THAT(Formatter(c.format, {.style = c.style}), brix::ValueError,
                          HasSubstr(c.fault))
            << c.format;
        // With validate false the constructor accepts the broken format, and the same error comes
        // from each format() call instead.
        const Formatter unchecked(c.format, {.style = c.style, .validate = false});
        LogRecord record = sample_record();
        EXPECT_THROW_THAT(unchecked.format(record), brix::ValueError, HasSubstr(c.fault))
            << c.format;
    }
    LogRecord record = sample_record();
    // An unknown name is well formed, so it passes construction; it fails only when a record lacks
    // the field.
    EXPECT_THROW_THAT(Formatter("{nothere}", {.style = FormatStyle::Brace}).format(record),
                      brix::ValueError, "Formatting field not found in record: 'nothere'");
}

TEST(Formatter, ExtraFieldsAreReadByName) {
    LogRecord record = sample_record();
    // Fields added with set_field are read by name like the standard ones.
    record.set_field("indent", "    ");
    EXPECT_EQ(Formatter("%(indent)s%(message)s").format(record), "    value 'a b' of 7");
}

TEST(Formatter, UnknownFieldAndBadFormatAreErrorsNamingThem) {
    LogRecord record = sample_record();
    EXPECT_THROW_THAT(Formatter("%(nothere)s").format(record), brix::Error,
                      "Formatting field not found in record: 'nothere'");
    // These three are rejected by the constructor alone, since format() is never called: an
    // unknown conversion, an unclosed name, and a conversion without a field name.
    EXPECT_THROW(Formatter("%(name)q"), brix::Error);
    EXPECT_THROW(Formatter("%(name"), brix::Error);
    EXPECT_THROW(Formatter("%s"), brix::Error);
}

TEST(Formatter, DateFormatIsStrftimeOfLocalTime) {
    LogRecord record = sample_record();
    // The second constructor argument is the date format used for %(asctime)s.
    const Formatter formatter("[%(asctime)s] %(message)s", "%Y");
    EXPECT_EQ(formatter.format(record), "[2024] value 'a b' of 7");
    // Without a date format: date, time and milliseconds after a comma.
    const std::string default_time = Formatter().format_time(record, std::nullopt);
    // 23 characters: 19 for the date and time, then a comma and three digits of milliseconds, 123
    // from the 123456 microseconds.
    EXPECT_EQ(default_time.size(), 23u) << default_time;
    EXPECT_EQ(default_time.substr(19), ",123");
}

TEST(Formatter, ErrorTextFollowsTheMessageOnce) {
    LogRecord record = sample_record();
    // With no arguments "failed" is used as it stands.
    record.args.clear();
    record.msg = "failed";
    record.exc_info = std::make_exception_ptr(brix::ValueError("bad value 'q'"));
    const Formatter formatter;
    const std::string text = formatter.format(record);
    // The default format starts with the message, and the error text follows it after a newline.
    EXPECT_EQ(text.rfind("failed\n", 0), 0u);
    EXPECT_THAT(text, HasSubstr("ValueError: bad value 'q'"));
    // Formatting the same record again must give identical text, so the error text is added only
    // once.
    EXPECT_EQ(text, formatter.format(record)) << "cached text is not appended twice";
}

}  // namespace
}  // namespace brix::logging
