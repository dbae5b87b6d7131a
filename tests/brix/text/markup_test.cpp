/*
 * Checks render_markup, which turns bracket tags into SGR styles and OSC 8 hyperlinks, wraps words
 * to a width, and can lay a base style, theme definitions and highlighting under the tags.
 * find_highlights and escape_markup are checked alongside it. Every style change closes the
 * previous run with a reset and opens the whole combined style again, which the sgr helper
 * reproduces. A bad tag throws MarkupError naming the tag, its byte position and the reason. Text
 * passed through escape_markup must render back to itself.
 */
#include "brix/text/markup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/text/highlight.h"
#include "brix/text/strip_ansi.h"

namespace brix::text {
namespace {

using ::testing::HasSubstr;

std::string sgr(std::string_view parameters, std::string_view text) {
    return "\x1b[" + std::string(parameters) + "m" + std::string(text) + "\x1b[0m";
}

// Builds the expected OSC 8 hyperlink around the inner text. Each sequence ends with ESC
// backslash, and the closing sequence carries an empty URL.
std::string link(std::string_view url, std::string_view inner) {
    return "\x1b]8;;" + std::string(url) + "\x1b\\" + std::string(inner) + "\x1b]8;;\x1b\\";
}

// The message of the MarkupError that rendering `markup` throws.
std::string markup_error(std::string_view markup, const RenderOptions& options = {}) {
    try {
        render_markup(markup, options);
    } catch (const MarkupError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(MarkupTest, TagsOpenAndCloseStyles) {
    struct Case {
        std::string markup;
        std::string expected;
    };
    // Attributes come out in ascending code order whatever their order in the tag, then the
    // foreground, then the background; for example, "d i u s r blink" gives 2;3;4;5;7;9. color(N)
    // uses the basic codes up to 15 and 38;5;N above that, and #rrggbb gives the 24-bit form.
    // Names ignore case and extra spaces, in closing tags too, and [/] closes the most recent open
    // tag.
    const Case cases[] = {
        {"plain", "plain"},
        {"[bold red]x[/] y", sgr("1;31", "x") + " y"},
        {"[b green]ok", sgr("1;32", "ok")},
        {"[bold red on white]x", sgr("1;31;47", "x")},
        {"[d i u s r blink]x", sgr("2;3;4;5;7;9", "x")},
        {"[bright_blue on bright_black]x", sgr("94;100", "x")},
        {"[color(3)]a[/][color(9)]b[/][color(208)]c",
         sgr("33", "a") + sgr("91", "b") + sgr("38;5;208", "c")},
        {"[#ff8800 on #000000]x", sgr("38;2;255;136;0;48;2;0;0;0", "x")},
        {"[red]a[default]b", sgr("31", "a") + sgr("39", "b")},
        {"[Bold  RED]x[/bold red]", sgr("1;31", "x")},
        // Nested tags re-emit the combined style; a named close may skip inner tags.
        {"[b]a[i]b[/i]c[/b]", sgr("1", "a") + sgr("1;3", "b") + sgr("1", "c")},
        {"[b]a[i]b[/b]c[/i]d", sgr("1", "a") + sgr("1;3", "b") + sgr("3", "c") + "d"},
        {"[red]a[blue]b[/blue]c", sgr("31", "a") + sgr("34", "b") + sgr("31", "c")},
        {"[b]two\nlines", sgr("1", "two") + "\n" + sgr("1", "lines")},
    };
    for (const auto& c : cases) EXPECT_EQ(render_markup(c.markup), c.expected) << c.markup;
}

TEST(MarkupTest, BracketsThatAreNoTagsStayText) {
    // Brackets form a tag only when their content parses as one. Anything else, including a lone
    // bracket or a list index, is kept as written.
    for (const std::string markup :
         {"[1, 2]", "a[b", "[ b]", "x [] y", "[", "]", "a]b", "[-v]", "list[0]", "'[' + x"}) {
        EXPECT_EQ(render_markup(markup), markup);
    }
    // The first "[" meets another "[" before any "]", so "[b" stays as text and only [i] applies.
    EXPECT_EQ(render_markup("[b[i]x"), "[b" + sgr("3", "x"));
}

TEST(MarkupTest, BackslashesEscapeTags) {
    struct Case {
        std::string markup;
        std::string expected;
    };
    // Backslashes before a "[" pair up. An even run gives half as many literal backslashes and
    // leaves the tag live; an odd run also makes the tag literal. A backslash before anything
    // else, or before brackets that form no tag, stays as written.
    const Case cases[] = {
        {"\\[b]x", "[b]x"},       {"\\\\[b]x", "\\" + sgr("1", "x")},
        {"\\\\\\[b]x", "\\[b]x"}, {"C:\\dir\\file", "C:\\dir\\file"},
        {"a\\[1]", "a\\[1]"},     {"[b]x\\[/b]", sgr("1", "x[/b]")},
    };
    for (const auto& c : cases) EXPECT_EQ(render_markup(c.markup), c.expected) << c.markup;
}

TEST(MarkupTest, BadTagsNameTheTagAndTheReason) {
    struct Case {
        std::string markup;
        std::string message;
    };
    // Positions are the byte offset of the tag's "[". A close with nothing open and a close that
    // names no open tag give different messages.
    const Case cases[] = {
        {"x[foo]y", "unknown style \"foo\" in markup tag \"[foo]\" at position 1"},
        {"[bold foo red]y", "unknown style \"foo\" in markup tag \"[bold foo red]\""},
        {"[#12345]y",
         "invalid colour \"#12345\" in markup tag \"[#12345]\" at position 0: expected "
         "#rrggbb"},
        {"[#gg0000]y", "invalid colour \"#gg0000\""},
        {"[color(256)]y",
         "invalid colour \"color(256)\" in markup tag \"[color(256)]\" at position 0: "
         "expected color(N) with N from 0 to 255"},
        {"[color(x)]y", "invalid colour \"color(x)\""},
        {"[red on]y", "missing background colour after \"on\" in markup tag \"[red on]\""},
        {"[on bold]y", "unknown background colour \"bold\""},
        {"[/]", "closing markup tag \"[/]\" at position 0 has nothing to close"},
        {"[b]x[/i]", "closing markup tag \"[/i]\" at position 4 does not match any open tag"},
        {"[b]x[/]y[/]", "closing markup tag \"[/]\" at position 8 has nothing to close"},
        {"[size=3]y", "unknown markup tag \"[size=3]\""},
        {"[link=]y", "missing URL in markup tag \"[link=]\""},
        {"[@click]y", "unknown style \"@click\""},
    };
    for (const auto& c : cases)
        EXPECT_THAT(markup_error(c.markup), HasSubstr(c.message)) << c.markup;
    // MarkupError can be caught as ValueError.
    EXPECT_THROW(render_markup("[nope]"), brix::ValueError);
}

TEST(MarkupTest, ThemeNamesStyleDefinitions) {
    RenderOptions options;
    // Theme names expand to their definitions, so error gives bold red, 1;31.
    options.theme = brix::Map{{"error", "bold red"}, {"repr.path", "magenta"}};
    EXPECT_EQ(render_markup("[error]failed[/error]: [repr.path]/x[/]", options),
              sgr("1;31", "failed") + ": " + sgr("35", "/x"));
    // Plain style words still work beside the theme.
    EXPECT_EQ(render_markup("[u]x", options), sgr("4", "x"));

    // An error inside a theme definition names both the theme entry and the tag that used it. A
    // definition that is not text is rejected, with its type and value in the message.
    options.theme = brix::Map{{"error", "bold rd"}};
    EXPECT_THAT(
        markup_error("[error]x", options),
        HasSubstr("unknown style \"rd\" in theme style \"error\" (used by markup tag \"[error]\""));
    options.theme = brix::Map{{"error", 3}};
    EXPECT_THAT(markup_error("[error]x", options),
                HasSubstr("theme style \"error\" must be a text style definition, not int 3"));
}

TEST(MarkupTest, LinksBecomeOsc8Hyperlinks) {
    // Semicolons and query characters in the URL pass through unchanged.
    EXPECT_EQ(render_markup("see [link=http://h/a?b=1;c]here[/link]."),
              "see " + link("http://h/a?b=1;c", "here") + ".");
    // The link sequences sit outside the SGR of the inner text, so stripping escapes leaves only
    // the link text.
    const std::string styled = render_markup("[b][link=file:///x]doc[/link][/b]");
    EXPECT_EQ(styled, link("file:///x", sgr("1", "doc")));
    EXPECT_EQ(strip_ansi(styled), "doc");
    // Control characters cannot end the link sequence early.
    EXPECT_EQ(render_markup("[link=http://h/\x1b\\\x07x]t"), link("http://h/\\x", "t"));
}

TEST(MarkupTest, WrapsWordsAtTheWidth) {
    struct Case {
        std::string markup;
        std::uint64_t width;
        std::string expected;
    };
    const std::string long_line(300, 'x');
    // Width counts characters, not bytes: three two-byte letters fill width 3. The spaces at a
    // break are dropped, and a word longer than the width is cut into width-sized pieces on fresh
    // lines. Indent at the start of the first line is kept, and each wrapped line reopens its
    // style.
    const Case cases[] = {
        {long_line + " " + long_line, NO_WRAP_WIDTH, long_line + " " + long_line},
        {"aaa bbb ccc", 7, "aaa bbb\nccc"},
        {"aaa bbb ccc", 8, "aaa bbb\nccc"},
        {"aaa   bbb", 4, "aaa\nbbb"},
        {"abcdefgh", 3, "abc\ndef\ngh"},
        {"ab abcdefgh", 4, "ab\nabcd\nefgh"},
        {"  ab cd", 5, "  ab\ncd"},
        {"ab\ncd ef", 4, "ab\ncd\nef"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4 \xc3\xa4", 3, "\xc3\xa4\xc3\xa4\xc3\xa4\n\xc3\xa4"},
        {"[b]aaa bbb[/b] ccc", 3, sgr("1", "aaa") + "\n" + sgr("1", "bbb") + "\nccc"},
        {"", 5, ""},
    };
    for (const auto& c : cases) {
        RenderOptions options;
        options.width = c.width;
        EXPECT_EQ(render_markup(c.markup, options), c.expected) << c.markup << " at " << c.width;
    }
}

TEST(MarkupTest, ColorOffGivesPlainTextAndBaseStyleLiesUnderTags) {
    RenderOptions plain;
    plain.color = false;
    // With color off, styles and links are dropped but tags are still checked, so an unknown tag
    // still throws.
    EXPECT_EQ(render_markup("[b red]x[/] [link=u]y[/link]", plain), "x y");
    EXPECT_THROW(render_markup("[nope]x", plain), MarkupError);

    RenderOptions based;
    based.style = "dim";
    // The dim base style (2) covers plain text and combines under tags, so [b] gives 1;2.
    EXPECT_EQ(render_markup("a[b]b", based), sgr("2", "a") + sgr("1;2", "b"));
    based.style = "bogus";
    EXPECT_THAT(markup_error("a", based),
                HasSubstr("unknown style \"bogus\" in base style \"bogus\""));
}

TEST(MarkupTest, HighlightFindsWholeTokens) {
    using K = HighlightKind;
    struct Case {
        std::string text;
        std::vector<HighlightSpan> spans;
    };
    // Spans are half-open byte ranges, and tokens must stand alone. A digit inside a word, a
    // dotted version and Falsey give no span, while a sign and an exponent join their number. An
    // unclosed quote gives no string, a trailing period is left off a path, a path inside a string
    // counts only as a string, and a lone slash is no path.
    const Case cases[] = {
        {"n=42, x=-1.5e3", {{2, 4, K::Number}, {8, 14, K::Number}}},
        {"v2 a2b 1.2.3 0x1F", {{13, 17, K::Number}}},
        {"don't 'q' \"d\"", {{6, 9, K::String}, {10, 13, K::String}}},
        {"'open", {}},
        {"True Falsey None", {{0, 4, K::Constant}, {12, 16, K::Constant}}},
        {"in /tmp/a.txt. or C:\\dir\\f", {{3, 13, K::Path}, {18, 26, K::Path}}},
        {"'/no/path 5'", {{0, 12, K::String}}},
        {"a / b", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(find_highlights(c.text), c.spans) << c.text;
}

TEST(MarkupTest, HighlightLiesUnderMarkup) {
    RenderOptions options;
    options.highlight = true;
    // Highlighting gives 1;36 to numbers and 3;35 to None. The red tag replaces the highlight
    // colour of 7 but keeps its bold, which gives 1;31.
    EXPECT_EQ(render_markup("n=5 [red]7[/] None", options),
              "n=" + sgr("1;36", "5") + " " + sgr("1;31", "7") + " " + sgr("3;35", "None"));
}

TEST(EscapeMarkupTest, RenderingAnEscapedTextShowsTheText) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // Only tag-like brackets get a backslash, and backslashes before them are doubled so that the
    // escape survives: one backslash before [b] becomes three.
    const Case cases[] = {
        {"[b]x[/b]", "\\[b]x\\[/b]"},     {"[1, 2] [ b]", "[1, 2] [ b]"}, {"a\\[b]", "a\\\\\\[b]"},
        {"C:\\p\\[x]", "C:\\p\\\\\\[x]"}, {"[link=u]", "\\[link=u]"},     {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_markup(c.text), c.escaped) << c.text;
        // Rendering each escaped text must give the original text back.
        EXPECT_EQ(render_markup(c.escaped), c.text) << c.text;
    }
    // A trailing backslash must not escape a tag that follows.
    EXPECT_EQ(render_markup("[b]" + escape_markup("dir\\") + "[/b]"), sgr("1", "dir\\"));
}

}  // namespace
}  // namespace brix::text
