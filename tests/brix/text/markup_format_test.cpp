/*
 * Checks markup_format, which fills brace fields from positional and named arguments in the manner
 * of Python's str.format and then renders the result as markup under the given options. Text
 * arguments are escaped before rendering, so brackets inside them show literally, while the format
 * string's own tags apply. A non-text value used as the format is shown in its pretty form. The
 * last test covers format_function_call, which shows a call with its named arguments as a
 * highlighted mapping.
 */
#include "brix/text/markup_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/text/format_function_call.h"
#include "brix/text/strip_ansi.h"
#include "support/expect_throw.h"

namespace brix::text {
namespace {

using ::testing::HasSubstr;

// Builds the expected form of text in one style: the SGR parameters, the text, then a reset.
std::string sgr(std::string_view parameters, std::string_view text) {
    return "\x1b[" + std::string(parameters) + "m" + std::string(text) + "\x1b[0m";
}

TEST(MarkupFormatTest, TextArgumentsAreShownLiterally) {
    EXPECT_EQ(markup_format("[b]{}[/b]", {"[x]"}), sgr("1", "[x]"));
    EXPECT_EQ(markup_format("[b]{}[/b]", {"[red]x[/red]"}), sgr("1", "[red]x[/red]"));
    // A path argument is escaped the same way as text.
    EXPECT_EQ(markup_format("{}", {std::filesystem::path("/d/[b]/f")}), "/d/[b]/f");
    // A trailing backslash neither escapes the closing tag nor shows twice.
    EXPECT_EQ(markup_format("[b]{}[/b]", {"D:\\t\\"}), sgr("1", "D:\\t\\"));
    EXPECT_EQ(markup_format("{} x", {"a\\"}), "a\\ x");
    // A "]" in an argument does not end the tag the format opened.
    EXPECT_EQ(markup_format("[link={}]t[/link]", {"http://h/a]b"}),
              "\x1b]8;;http://h/a]b\x1b\\t\x1b]8;;\x1b\\");
    // Argument text without brackets is left unchanged, so it can still name a style inside a tag
    // the format opened.
    EXPECT_EQ(markup_format("[{}]x", {"red"}), sgr("31", "x"));
}

// Without any arguments the format string skips brace processing entirely, but its tags are still
// rendered.
TEST(MarkupFormatTest, WithoutArgumentsBracesStayAsTheyAre) {
    EXPECT_EQ(markup_format("{}"), "{}");
    EXPECT_EQ(markup_format("{x} {{"), "{x} {{");
    EXPECT_EQ(markup_format("[b]{}"), sgr("1", "{}"));
}

TEST(MarkupFormatTest, BraceFields) {
    struct Case {
        std::string fmt;
        brix::List args;
        brix::Map kwargs;
        std::string expected;
    };
    // The cases follow str.format. A field number can reuse an argument, doubled braces are
    // literal, specs align and pad, and !r quotes text. A bool shows as True, right-aligned. The
    // Decimal 1.25 at one decimal place gives 1.2, so a tie goes to the even digit.
    const Case cases[] = {
        {"{0}-{1}-{0}", {"a", "b"}, {}, "a-b-a"},
        {"{} {}", {1, brix::Value()}, {}, "1 None"},
        {"{name} has {n} {}", {"x"}, {{"name", "job"}, {"n", 3}}, "job has 3 x"},
        {"{{{}}}", {7}, {}, "{7}"},
        {"{:>5}|{:<4}|{:^6}", {42, "ab", "mid"}, {}, "   42|ab  | mid  "},
        {"{:.2f} {:08.3f}", {3.14159, 2.5}, {}, "3.14 0002.500"},
        {"{:.1f}", {brix::Decimal{"1.25"}}, {}, "1.2"},
        {"{0!r} {0!s}", {"x"}, {}, "'x' x"},
        {"{v}", {}, {{"v", brix::List{1, 2}}}, "[1, 2]"},
        {"{:>6}", {true}, {}, "  True"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markup_format(c.fmt, c.args, c.kwargs), c.expected) << c.fmt;
}

TEST(MarkupFormatTest, FieldsThatFitNoArgumentAreErrors) {
    struct Case {
        std::string fmt;
        brix::List args;
        std::string message;
    };
    // Each case throws a FormatError whose message names the field. An index too big for any
    // integer is still reported as a missing positional argument. "{} {}" with one argument fails
    // on its second field, which wants index 1.
    const Case cases[] = {
        {"a { b", {1}, "single '{' without a closing '}' in format \"a { b\""},
        {"a } b", {1}, "single '}' without an opening '{'"},
        {"{2}", {1}, "field \"{2}\" wants positional argument 2 but 1 given"},
        {"{} {}", {1}, "field \"{}\" wants positional argument 1 but 1 given"},
        {"{} {0}", {1}, "cannot mix automatic ({}) and numbered ({0}) fields"},
        {"{99999999999999999999}",
         {1},
         "field \"{99999999999999999999}\" wants positional argument"},
        {"{nope}", {1}, "no named argument \"nope\" for field \"{nope}\""},
        {"{a.b}", {1}, "unsupported field name \"a.b\""},
        {"{:d}", {"x"}, "invalid field format \"d\" for str 'x' in field \"{:d}\""},
        {"{!x}", {1}, "unknown conversion '!x'"},
        {"{:{w}}", {1}, "nested replacement fields are not supported"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW_THAT(markup_format(c.fmt, c.args), FormatError, HasSubstr(c.message)) << c.fmt;
    }
}

// no_color drops every escape, including SGR that is already inside argument text, and it wins
// over highlight. Setting force_terminal to false also gives plain output.
TEST(MarkupFormatTest, NoColorGivesPlainTextWithoutAnyEscape) {
    MarkupOptions options;
    options.no_color = true;
    options.highlight = true;
    EXPECT_EQ(markup_format("[b red]x[/] [link=u]y[/link] 5", {}, {}, options), "x y 5");
    EXPECT_EQ(markup_format("{}", {"\x1b[1mz\x1b[0m"}, {}, options), "z");

    MarkupOptions not_terminal;
    not_terminal.force_terminal = false;
    EXPECT_EQ(markup_format("[b]x[/b]", {}, {}, not_terminal), "x");
}

// The theme turns warn into yellow (33), laid over the dim base style (2), which gives 2;33. Width
// 4 wraps "ab cd" onto two lines, each reopening the style, and end supplies the final newline.
TEST(MarkupFormatTest, OptionsReachTheRenderer) {
    MarkupOptions options;
    options.theme = brix::Map{{"warn", "yellow"}};
    options.style = "dim";
    options.end = "\n";
    options.width = 4;
    EXPECT_EQ(markup_format("[warn]ab cd[/warn] {}", {"ef"}, {}, options),
              sgr("2;33", "ab") + "\n" + sgr("2;33", "cd") + "\n" + sgr("2", "ef") + "\n");
}

// A map used as the format is shown in repr form. At width 10 the map no longer fits on one line,
// so each item goes on its own line with four spaces of indent, and highlight colours the number.
// A text Value is still treated as markup, and a map format accepts no format arguments.
TEST(MarkupFormatTest, NonTextValuesShowTheirPrettyForm) {
    const brix::Value map = brix::Map{{"a", 1}, {"b", "x"}};
    EXPECT_EQ(markup_format(map), "{'a': 1, 'b': 'x'}");
    MarkupOptions options;
    options.highlight = true;
    options.width = 10;
    const std::string shown = markup_format(map, {}, {}, options);
    EXPECT_THAT(shown, HasSubstr(sgr("1;36", "1")));
    EXPECT_EQ(strip_ansi(shown), "{\n    'a': 1,\n    'b': 'x'\n}");
    EXPECT_EQ(markup_format(brix::Value("[b]t"), {}, {}, {}), sgr("1", "t"));

    EXPECT_THROW_THAT(markup_format(map, {1}), brix::AssertionError,
                      HasSubstr("markup_format of a dict value takes no format arguments, "
                                "but got 1 positional and 0 named"));
}

// The mapping is shown in repr form, so the backslash in the path is doubled. Two 70-character
// values cannot share one line, so the mapping is split with one item per line.
TEST(FormatFunctionCallTest, ShowsNamedArgumentsAsHighlightedMapping) {
    const std::string call =
        format_function_call("extract", brix::Map{{"dest", "D:\\t"}, {"n", 2}});
    EXPECT_EQ(strip_ansi(call), "extract(**{'dest': 'D:\\\\t', 'n': 2})");
    EXPECT_THAT(call, HasSubstr(sgr("1;36", "2")));
    EXPECT_EQ(format_function_call("nop", {}), "nop(**{})");

    const std::string wide = format_function_call(
        "f", brix::Map{{"a", std::string(70, 'x')}, {"b", std::string(70, 'y')}});
    EXPECT_EQ(strip_ansi(wide), "f(**{\n    'a': '" + std::string(70, 'x') + "',\n    'b': '" +
                                    std::string(70, 'y') + "'\n})");
}

}  // namespace
}  // namespace brix::text
