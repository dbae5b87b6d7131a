/*
 * Checks strip_ansi, which removes escape sequences while keeping the text of OSC 8 links. Also
 * checks its two passes on their own: strip_osc removes only OSC sequences, and strip_ansi_escapes
 * removes only the others.
 */
#include "brix/text/strip_ansi.h"

#include <gtest/gtest.h>

namespace brix::text {
namespace {

TEST(StripAnsiTest, RemovesEscapesAndKeepsLinkText) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Control sequences are removed only when complete, with private and intermediate bytes
    // included. ESC 7 and a lone final ESC stay. A link with no terminator, or one that spans a
    // line end, is not removed whole: only its ESC ] pair goes, as a two-character escape.
    const Case cases[] = {
        {"sgr", "\x1b[31;1mred\x1b[0m plain", "red plain"},
        {"link with BEL", "see \x1b]8;;http://x/a;b\x07here\x1b]8;;\x07.", "see here."},
        {"link with ESC backslash", "\x1b]8;id=1;file:///c\x1b\\doc\x1b]8;;\x1b\\!", "doc!"},
        {"styled link", "\x1b]8;;u\x1b\\\x1b[1mbold\x1b[0m\x1b]8;;\x1b\\", "bold"},
        {"ESC 7 stays",
         "a\x1b"
         "7b",
         "a\x1b"
         "7b"},
        {"two-char escapes",
         "\x1b"
         "Ma\x1b\\b\x1b_c",
         "abc"},
        {"ESC [ without final byte stays", "\x1b[12;\x01", "\x1b[12;\x01"},
        {"control sequence with intermediates", "\x1b[?25l\x1b[1 qX", "X"},
        {"unfinished link loses only its escapes", "\x1b]8;;u\x07text", "8;;u\x07text"},
        {"link across a line end is not a link",
         "\x1b]8;;u\x07"
         "a\nb\x1b]8;;\x07",
         "8;;u\x07"
         "a\nb8;;\x07"},
        {"lone ESC at the end", "x\x1b", "x\x1b"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_ansi(c.input), c.expected) << c.name;
}

TEST(StripAnsiTest, StripOscAloneKeepsSgrAndStripEscapesAloneBreaksLinks) {
    const std::string text = "\x1b]8;;http://h\x07\x1b[1mT\x1b[0m\x1b]8;;\x07";
    // The OSC pass removes both link sequences but leaves the bold SGR around T.
    EXPECT_EQ(strip_osc(text), "\x1b[1mT\x1b[0m");
    // Without the link pass the URI would leak into the text.
    EXPECT_EQ(strip_ansi_escapes(text), "8;;http://h\x07T8;;\x07");
}

}  // namespace
}  // namespace brix::text
