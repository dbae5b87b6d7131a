/*
 * Tests the filters that add or rewrite fields on a record before formatting.
 * AddColorLevelNameFilter wraps the level name in its level's colour inside a brace format, so
 * padding stays outside the escapes. AddLoggerNameShortcutFilter keeps the last dotted parts
 * behind a marker and cuts to a maximum size. AddLoggingScopeIndentFilter writes the logging
 * thread's scope depth as a repeated indent and a number. StripAnsiFilter removes escapes from the
 * template only. Each filter passes its record, and writing to a standard field changes what
 * Formatter shows; bad constructor arguments throw UserValueError.
 */
#include "brix/logging/record_filters.h"

#include <gtest/gtest.h>

#include <thread>

#include "brix/errors/user_error.h"
#include "brix/logging/formatter.h"
#include "brix/logging/levels.h"
#include "brix/logging/logging_scope.h"

namespace brix::logging {
namespace {

const std::string RESET = "\x1b[0m";

// The default name has three dotted parts, which the shortcut cases count from.
LogRecord record_at(int level, std::string name = "Brix.Logging.configure_logging") {
    return make_record(std::move(name), level, "message", {}, std::source_location::current());
}

std::string field_text(const LogRecord& record, std::string_view field) {
    const auto value = record.field(field);
    // An absent field reads as "<missing>", so a missing field fails the comparison visibly.
    return value ? value->str() : "<missing>";
}

TEST(AddColorLevelNameFilter, OnlyWordsTakeTheLevelsColour) {
    struct Case {
        int level;
        const char* format;
        std::string expected;
    };
    // Padding from the format spec lands outside the escape codes, as in the space after RESET for
    // WARNING. INFO and a level of its own such as 27 get no colour, and the default name of 27 is
    // "Level 27".
    const Case cases[] = {
        {WARNING, "[{:<8}]", "[\x1b[33;1mWARNING" + RESET + " ]"},
        {ERROR, "{}", "\x1b[31;1mERROR" + RESET},
        {DEBUG, "{:>7}:", "  \x1b[36mDEBUG" + RESET + ":"},
        {CRITICAL, "{}", "\x1b[37m\x1b[41mCRITICAL" + RESET},
        {INFO, "[{:<8}]", "[INFO    ]"},
        // A level of its own between INFO and WARNING has no colour.
        {27, "{}", "Level 27"},
    };
    for (const auto& c : cases) {
        AddColorLevelNameFilter filter("color_levelname", c.format);
        LogRecord record = record_at(c.level);
        EXPECT_TRUE(filter.filter(record));
        EXPECT_EQ(field_text(record, "color_levelname"), c.expected) << c.format;
    }
}

TEST(AddLoggerNameShortcutFilter, KeepsTheLastPartsAndCuts) {
    struct Case {
        std::optional<int> part_count;
        std::optional<int> max_size;
        const char* expected;
    };
    // With three parts, keeping 2 adds the marker and keeping 3 or 5 leaves the whole name. A size
    // of 10 cuts "...Logging.configure_logging" to "...Logging", counting the marker. A count of 0
    // or a size of 0 means no limit, and a size alone cuts from the start, giving "Brix".
    const Case cases[] = {
        {2, std::nullopt, "...Logging.configure_logging"},
        {3, std::nullopt, "Brix.Logging.configure_logging"},
        {5, std::nullopt, "Brix.Logging.configure_logging"},
        {2, 10, "...Logging"},
        {0, std::nullopt, "Brix.Logging.configure_logging"},
        {std::nullopt, 4, "Brix"},
        {1, 0, "...configure_logging"},
    };
    for (const auto& c : cases) {
        AddLoggerNameShortcutFilter filter("short_name", "...", "", c.part_count, c.max_size);
        LogRecord record = record_at(INFO);
        EXPECT_TRUE(filter.filter(record));
        EXPECT_EQ(field_text(record, "short_name"), c.expected)
            << c.part_count.value_or(-1) << " " << c.max_size.value_or(-1);
    }
}

TEST(AddLoggingScopeIndentFilter, IndentsByTheLoggingThreadsDepth) {
    AddLoggingScopeIndentFilter filter("  ", "indent");
    auto outer = logging_scope.scope();
    auto inner = logging_scope.scope();
    LogRecord here = record_at(INFO);
    filter.filter(here);
    // Two open scopes repeat the two-space unit twice, and the depth is written as indent_size.
    EXPECT_EQ(field_text(here, "indent"), "    ");
    EXPECT_EQ(field_text(here, "indent_size"), "2");

    LogRecord elsewhere = record_at(INFO);
    // The filter reads the depth of the thread that calls it, here a new thread at 0.
    std::thread([&] { filter.filter(elsewhere); }).join();
    EXPECT_EQ(field_text(elsewhere, "indent"), "");
    EXPECT_EQ(field_text(elsewhere, "indent_size"), "0");
}

TEST(StripAnsiFilter, CleansTheTemplateNotTheArguments) {
    StripAnsiFilter filter;
    // Escapes go from the template but not from the arguments, so the bold escape survives in the
    // final message.
    LogRecord record = make_record("x", INFO, "\x1b[31;1mred\x1b[0m %s", {"\x1b[1mbold\x1b[0m"},
                                   std::source_location::current());
    EXPECT_TRUE(filter.filter(record));
    EXPECT_EQ(record.msg, "red %s");
    EXPECT_EQ(record.get_message(), "red \x1b[1mbold\x1b[0m");
}

TEST(RecordFilters, StandardFieldsAreRewrittenInPlace) {
    struct Case {
        std::shared_ptr<Filter> filter;
        std::string format;
        std::string expected;
    };
    const Case cases[] = {
        // A file's own colouring of %(levelname)s, and the filters after it see it too.
        {std::make_shared<AddColorLevelNameFilter>("levelname"), "%(levelname)s %(message)s",
         "\x1b[33;1mWARNING" + RESET + " message"},
        {std::make_shared<AddLoggerNameShortcutFilter>("name", "~", "", 1), "%(name)s: %(message)s",
         "~configure_logging: message"},
        // A field computed from others (here from the source path) reads as written.
        {std::make_shared<AddLoggerNameShortcutFilter>("filename", "", "", 1), "%(filename)s",
         "configure_logging"},
        {std::make_shared<AddLoggingScopeIndentFilter>("  ", "lineno"), "[%(lineno)s]", "[]"},
    };
    for (const auto& c : cases) {
        LogRecord record = record_at(WARNING);
        EXPECT_TRUE(c.filter->filter(record));
        EXPECT_EQ(Formatter(c.format).format(record), c.expected) << c.format;
    }
    // A field the record keeps as a number keeps an int given for it.
    LogRecord record = record_at(WARNING);
    // Given an int, assign_field sets the record's numeric line number.
    record.assign_field("lineno", 7);
    EXPECT_EQ(record.lineno, 7);
}

TEST(RecordFilters, RefuseBadArguments) {
    // Each call breaks one rule: an empty field name, an unknown format spec, more than one
    // placeholder, or a negative part count.
    EXPECT_THROW(AddColorLevelNameFilter(""), brix::UserValueError);
    EXPECT_THROW(AddColorLevelNameFilter("color", "{:q}"), brix::UserValueError);
    EXPECT_THROW(AddColorLevelNameFilter("color", "{} {}"), brix::UserValueError);
    EXPECT_THROW(AddLoggerNameShortcutFilter(""), brix::UserValueError);
    EXPECT_THROW(AddLoggerNameShortcutFilter("short", "...", "", -1), brix::UserValueError);
    EXPECT_THROW(AddLoggingScopeIndentFilter("  ", ""), brix::UserValueError);
}

}  // namespace
}  // namespace brix::logging
