/*
 * Tests percent_format, which fills a printf-like template from a list of brix::Value, and checks
 * the text of its errors. %r gives a quoted repr: double quotes when the text holds a single
 * quote, escaped control characters, and Path('...') for paths. %d truncates floats and prints
 * true as 1, and widths count characters. Each error message names the format.
 */
#include "brix/logging/percent_format.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "brix/errors/error.h"
#include "support/expect_throw.h"

namespace brix::logging {
namespace {

TEST(PercentFormat, Conversions) {
    struct Case {
        const char* format;
        brix::List args;
        const char* expected;
    };
    // %d turns 3.9 into 3, %05d puts the minus sign before the zeros (-0007), %.2s keeps two
    // characters, and an empty Value prints as None.
    const Case cases[] = {
        {"%s and %s", {"text", 5}, "text and 5"},
        {"%r", {"it's\n"}, "\"it's\\n\""},
        {"%r", {"tab\t"}, "'tab\\t'"},
        {"%r", {std::filesystem::path("/a b")}, "Path('/a b')"},
        {"%s", {std::filesystem::path("/a b")}, "/a b"},
        {"%d|%i", {-42, true}, "-42|1"},
        {"%d", {3.9}, "3"},
        {"%5d|%-5d|%05d|%+d", {7, 7, -7, 7}, "    7|7    |-0007|+7"},
        {"%x %X %#x", {255, 255, 255}, "ff FF 0xff"},
        {"%.2f %f", {3.14159, 1}, "3.14 1.000000"},
        {"%-6s|%6s|%.2s", {"ab", "ab", "abc"}, "ab    |    ab|ab"},
        {"%3s|", {"\xc3\xa9"}, "  \xc3\xa9|"},  // width counts characters, not bytes
        {"100%%", {}, "100%"},
        {"%s", {brix::Value()}, "None"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_format(c.format, c.args), c.expected) << c.format;
    }
}

TEST(PercentFormat, MismatchesAreErrorsNamingTheFormat) {
    struct Case {
        const char* format;
        brix::List args;
        const char* message;
    };
    const Case cases[] = {
        {"%s %s", {1}, "not enough arguments in format '%s %s'"},
        {"%s", {1, 2}, "not all arguments converted in format '%s'"},
        {"%d", {"x"}, "%d format: a number is required, not str"},
        {"%q", {1}, "unsupported format character 'q' (0x71) at index 1 in format '%q'"},
        {"abc %", {1}, "incomplete format in format 'abc %'"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW_THAT(percent_format(c.format, c.args), brix::Error, c.message) << c.format;
    }
}

}  // namespace
}  // namespace brix::logging
