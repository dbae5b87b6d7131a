/*
 * Checks the text helpers against fixed inputs and their exact expected strings: joining items
 * with an optional distinct last separator, indenting and re-indenting code, plural forms,
 * command-line quoting, escaping for terminals, typo suggestions, type names, picking the first
 * present optional, and the Unspecified marker. Most tests build a table of cases and run one
 * EXPECT_EQ per row, several streaming the input or expected text after it so a failing row can be
 * told apart.
 */
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <ranges>
#include <sstream>
#include <variant>
#include <vector>

#include "brix/errors/error.h"
#include "brix/text/class_name.h"
#include "brix/text/closest_match.h"
#include "brix/text/first_not_none.h"
#include "brix/text/indent.h"
#include "brix/text/join.h"
#include "brix/text/list2cmdline.h"
#include "brix/text/plural.h"
#include "brix/text/printable.h"
#include "brix/text/unspecified.h"

namespace brix::text {
namespace {

// The last separator replaces the plain one only between the final two items: with three items and
// " and ", the first gap gets ", " and the second " and ", giving "a, b and c". With no last
// separator every gap is ", ", and zero or one item has no gap at all.
TEST(JoinTest, LastSeparatorStandsBeforeTheLastItemOnly) {
    struct Case {
        std::vector<std::string> items;
        std::optional<std::string_view> last;
        std::string expected;
    };
    const Case cases[] = {
        {{}, " and ", ""},
        {{"a"}, " and ", "a"},
        {{"a", "b"}, " and ", "a and b"},
        {{"a", "b", "c"}, " and ", "a, b and c"},
        {{"a", "b", "c"}, std::nullopt, "a, b, c"},
    };
    for (const auto& c : cases) EXPECT_EQ(join(", ", c.items, c.last), c.expected);
}

TEST(JoinTest, UsesTextFormsReadsLazyRangesOnceAndSkipsAbsentItems) {
    // Non-string items are turned into text first: the integer, the string, true shown as True and
    // the double shown as 2.5.
    EXPECT_EQ(join("-", brix::List{1, "x", true, 2.5}), "1-x-True-2.5");
    std::istringstream words("one two three");
    // An istream_view yields each word once as it is read from the stream, yet the last separator
    // still lands before "three", so join finds the final item within that single pass.
    auto lazy = std::ranges::istream_view<std::string>(words);
    EXPECT_EQ(join(", ", lazy, " or "), "one, two or three");
    // Empty optionals are dropped before separators are placed, so " and " falls between 1 and 2
    // even though two gaps follow 2 in the vector.
    const std::vector<std::optional<int>> with_gaps = {1, std::nullopt, 2, std::nullopt};
    EXPECT_EQ(join(", ", with_gaps, " and "), "1 and 2");
    // join_str takes a braced list of strings directly.
    EXPECT_EQ(join_str("+", {"a", "b"}), "a+b");
}

TEST(IndentTest, PrefixesNonBlankLinesOnly) {
    // The empty line and the line of only two spaces get no prefix, and the CR LF line end is kept
    // while the line after it is still prefixed.
    EXPECT_EQ(indent("a\n\n  \nb\r\nc", "  "), "  a\n\n  \n  b\r\n  c");
    // An empty text has no lines, so nothing is prefixed.
    EXPECT_EQ(indent("", "> "), "");
    // Every line end of the platform's text type ends a line, and any white
    // space leaves a line blank.
    EXPECT_EQ(indent("a\vb\xc2\x85"
                     "c\x1c\xc2\xa0\n",
                     "> "),
              "> a\v> b\xc2\x85> c\x1c\xc2\xa0\n");
}

// normal_code drops leading and trailing blank lines and the indentation all lines share, trims
// trailing spaces, and writes deeper levels with the given unit: in the second row the text steps
// in by four spaces but the unit is two, so b comes out two spaces deep. White-space-only input
// gives an empty string.
TEST(NormalCodeTest, Cases) {
    struct Case {
        std::string text;
        std::string unit;
        std::string expected;
    };
    const Case cases[] = {
        {"\n        a\n            b\n", "    ", "a\n    b"},
        {"\n    a\n        b  \n", "  ", "a\n  b"},
        {"      a\n         b", "    ", "a\n   b"},  // spaces beyond whole units stay
        {"\n\n    x\n    \n    y\n\n", "    ", "x\n\ny"},
        {"\tz\n\t  w", "    ", "z\n  w"},
        {"", "    ", ""},
        {"   \n  ", "    ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normal_code(c.text, c.unit), c.expected) << c.text;
}

// A count of exactly 1 takes the singular; 0, 2 and -1 take the plural, which is the given plural
// form when one is passed and otherwise what make_plural builds.
TEST(PluralTest, CountsAndEndings) {
    EXPECT_EQ(noun_count_form(0, "file"), "files");
    EXPECT_EQ(noun_count_form(1, "file"), "file");
    EXPECT_EQ(noun_count_form(2, "directory"), "directories");
    EXPECT_EQ(noun_count_form(-1, "child", "children"), "children");
    EXPECT_EQ(noun_count_form(1, "child", "children"), "child");
    // These rows pin make_plural to turning any final y into ies and otherwise appending s.
    EXPECT_EQ(make_plural("key"), "keies");
    EXPECT_EQ(make_plural("day"), "daies");
    EXPECT_EQ(make_plural("box"), "boxs");
}

// An argument is enclosed in quotes only when it is empty or holds a space or tab, and arguments
// are joined by single spaces. A newline is written as a backslash and n without enclosing, and an
// empty argument list gives an empty string.
TEST(List2CmdlineTest, QuotesByTheMicrosoftConvention) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"valdex", "extract", "D:\\my dir"}, "valdex extract \"D:\\my dir\""},
        {{"a\nb"}, "a\\nb"},
        {{""}, "\"\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"x\"y"}, "x\\\"y"},                  // a quote alone does not enclose
        {{"a\\\\\"b"}, "a\\\\\\\\\\\"b"},      // backslashes before a quote doubled
        {{"a\\b\\"}, "a\\b\\"},                // other backslashes copied
        {{"dir with\\"}, "\"dir with\\\\\""},  // doubled before the closing quote
        {{"tab\there"}, "\"tab\there\""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(list2cmdline(c.args), c.expected) << c.expected;
    // Items of a List are turned into text first, with an empty Value written as None.
    EXPECT_EQ(list2cmdline(brix::List{"run", 3, brix::Value()}), "run 3 None");
}

// Valid UTF-8 passes through, multi-byte characters included; control characters, DEL and every
// byte that does not start a well-formed UTF-8 sequence become visible escapes: line breaks and
// tab as backslash letters, single bytes as x and two lowercase hex digits, and decoded C1
// controls as u and four digits.
TEST(PrintableTest, EscapesWhatATerminalWouldActOn) {
    const std::pair<std::string, std::string> cases[] = {
        {"bin/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.txt",
         "bin/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.txt"},      // valid UTF-8 stays
        {"C:\\dir\\x1b", "C:\\dir\\x1b"},                           // so do backslashes
        {"a\nb\r\tc", "a\\nb\\r\\tc"},                              // line breaks, tab
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},  // clear, window title
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},       // NUL, DEL
        {"csi\xc2\x9b"
         "2J \xc2\x80 \xc2\xa0",
         "csi\\u009b2J \\u0080 \xc2\xa0"},                        // C1 controls
        {"\x9b\xff\xc3(\xe2\x82", "\\x9b\\xff\\xc3(\\xe2\\x82"},  // not UTF-8
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",                // overlong, surrogate,
         "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},      // beyond U+10FFFF
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(printable(text), expected);
}

// A candidate is returned only when a small slip explains the word: a left-out letter, a swap of
// two neighbours, or one changed letter of three. "ls" is two edits from "list", half its letters,
// and gets nothing, as do an unrelated word and the empty string.
TEST(ClosestMatchTest, SuggestsOnlyWhatATypingSlipExplains) {
    const std::vector<std::string> commands = {"extract", "verify", "list", "nop", "uninstall"};
    struct Case {
        std::string word;
        std::optional<std::string> meant;
    };
    const Case cases[] = {
        {"extrct", "extract"},   // a letter left out
        {"exrtact", "extract"},  // two letters swapped
        {"verfiy", "verify"},    // two letters swapped
        {"lsit", "list"},        // in a short word
        {"mop", "nop"},          // one letter of three
        {"unistall", "uninstall"},
        {"bogus", std::nullopt},  // near nothing
        {"ls", std::nullopt},     // two of four letters changed
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(closest_match(c.word, commands), c.meant) << c.word;
    // kitten to sitting takes two substitutions and one insertion, so 3; a swap of two
    // neighbouring letters counts as one edit, so "ab" to "ba" is 1 rather than the 2 that
    // substitutions alone would need.
    EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
    EXPECT_EQ(edit_distance("ab", "ba"), 1u);
}

TEST(ClassNameTest, NamesTypesWithTheirNamespaces) {
    EXPECT_EQ(class_name<int>(), "int");
    EXPECT_EQ(class_name<brix::ValueError>(), "brix::ValueError");
    // The temporary lives as long as the const reference, and typeid on that base reference
    // reports the object's own type, so the derived name is expected.
    const brix::Error& error = brix::AssertionError("x");
    EXPECT_EQ(class_name(typeid(error)), "brix::AssertionError");
}

// The first optional that holds a value wins even when that value is false; if all are empty the
// result is empty, and a plain value such as 7 counts as present.
TEST(FirstNotNoneTest, FalseIsAPresentValue) {
    const std::optional<bool> absent;
    EXPECT_EQ(first_not_none(absent, std::optional<bool>(false), std::optional<bool>(true)), false);
    EXPECT_EQ(first_not_none(absent, absent), std::nullopt);
    EXPECT_EQ(first_not_none(std::optional<int>(), 7), 7);
    EXPECT_EQ(first_not_none(std::optional<int>(3)), 3);
}

// Unspecified tests false and prints as its name; in a variant it stays a different alternative
// from an empty optional, so an argument not given compares unequal to one given as absent.
TEST(UnspecifiedTest, IsFalseAndDistinctFromAbsence) {
    EXPECT_FALSE(Unspecified);
    EXPECT_EQ(repr(Unspecified), "Unspecified");
    using Argument = std::variant<UnspecifiedType, std::optional<int>>;
    const Argument not_given = Unspecified;
    const Argument given_as_absent = std::optional<int>();
    EXPECT_NE(not_given, given_as_absent);
}

}  // namespace
}  // namespace brix::text
