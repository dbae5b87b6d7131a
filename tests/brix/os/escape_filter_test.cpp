/*
 * Tests the escape filter both as a one-call function, filter_escapes, and as a streaming
 * EscapeFilter that is fed pieces and then finished. A shared table gives each text's expected
 * output when styles are refused and when cursor-control sequences are refused. The streaming
 * tests check two things: a sequence cut anywhere between pieces comes out exactly as the whole
 * text would, and bytes still held when finish is called come out unchanged as text. A final test
 * checks that past MAX_HELD bytes a held sequence is given up and passed on as text.
 */
#include "brix/os/escape_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brix::os {
namespace {

// A default EscapePolicy ({}) keeps both kinds, as the first check in the loop below expects; each
// constant here turns one kind or both off.
constexpr EscapePolicy NO_STYLES{.styles = false};
constexpr EscapePolicy NO_CONTROL{.cursor_control = false};
constexpr EscapePolicy NOTHING{.styles = false, .cursor_control = false};

// Only two expected outputs are stored: dropping both kinds is checked as dropping styles and then
// control.
struct Case {
    const char* name;
    std::string text;
    std::string without_styles;
    std::string without_control;
};

// What passes of each text when styles, or control sequences, are dropped.
const std::vector<Case> CASES = {
    {"plain text", "a line\n", "a line\n", "a line\n"},
    {"colours", "\x1b[31;1mred\x1b[0m and \x1b[1mbold\x1b[0m", "red and bold",
     "\x1b[31;1mred\x1b[0m and \x1b[1mbold\x1b[0m"},
    {"cursor and erasing", "\x1b[?25l\r\x1b[0Kline\x1b[2K\x1b[!p",
     "\x1b[?25l\r\x1b[0Kline\x1b[2K\x1b[!p", "\rline"},
    {"saving and restoring the cursor",
     "\x1b"
     "7a\x1b"
     "8",
     "\x1b"
     "7a\x1b"
     "8",
     "a"},
    {"hyperlink ended by BEL", "see \x1b]8;;editfile://x:1:2\x07x:1:2\x1b]8;;\x07.", "see x:1:2.",
     "see \x1b]8;;editfile://x:1:2\x07x:1:2\x1b]8;;\x07."},
    {"hyperlink ended by ESC backslash", "\x1b]8;id=1;u\x1b\\t\x1b]8;;\x1b\\", "t",
     "\x1b]8;id=1;u\x1b\\t\x1b]8;;\x1b\\"},
    {"a link that a line end cuts is text", "\x1b]8;;u\nx", "\x1b]8;;u\nx", "\x1b]8;;u\nx"},
    {"other OSC strings stay", "\x1b]0;title\x07", "\x1b]0;title\x07", "\x1b]0;title\x07"},
    {"a broken control sequence is text", "\x1b[1\n\x1b[31mx", "\x1b[1\nx", "\x1b[1\n\x1b[31mx"},
    {"a lone ESC and other escapes stay", "\x1b(B\x1b", "\x1b(B\x1b", "\x1b(B\x1b"},
    {"an unfinished sequence at the end is text", "x\x1b[31", "x\x1b[31", "x\x1b[31"},
};

TEST(EscapeFilterTest, DropsOnlyTheKindsThePolicyRefuses) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filter_escapes(c.text, {}), c.text);
        EXPECT_EQ(filter_escapes(c.text, NO_STYLES), c.without_styles);
        EXPECT_EQ(filter_escapes(c.text, NO_CONTROL), c.without_control);
        // Refusing both kinds must equal the two single filters applied in turn, so the table
        // needs no third column.
        EXPECT_EQ(filter_escapes(c.text, NOTHING), filter_escapes(c.without_styles, NO_CONTROL));
    }
}

// Pieces, then finish: what the filter passes on.
std::string filtered_in_pieces(const std::vector<std::string_view>& pieces, EscapePolicy policy) {
    // Without finish, bytes held at the end of the last piece would never reach out.
    EscapeFilter filter(policy);
    std::string out;
    for (std::string_view piece : pieces) filter.filter(piece, out);
    filter.finish(out);
    return out;
}

// Each cut from 0 to size is tried, including an empty first or last piece, so the filter's held
// state must carry across every boundary.
TEST(EscapeFilterTest, SequencesCutBetweenPiecesAreFilteredAsIfWrittenWhole) {
    for (const Case& c : CASES) {
        for (const EscapePolicy policy : {NO_STYLES, NO_CONTROL, NOTHING}) {
            const std::string whole = filter_escapes(c.text, policy);
            const std::string_view text = c.text;
            for (std::size_t cut = 0; cut <= text.size(); ++cut)
                EXPECT_EQ(filtered_in_pieces({text.substr(0, cut), text.substr(cut)}, policy),
                          whole)
                    << c.name << ", cut at " << cut;
            // Single bytes are the hardest split: every multi-byte sequence is held across several
            // calls.
            std::vector<std::string_view> bytes;
            for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
            EXPECT_EQ(filtered_in_pieces(bytes, policy), whole) << c.name << ", byte by byte";
        }
    }
}

TEST(EscapeFilterTest, WhatIsHeldBackWaitsForTheNextPieceOrPassesAsTextAtTheEnd) {
    EscapeFilter filter(NO_STYLES);
    std::string out;
    // The open link start and the unfinished sequence after it are held, so only "a" is written.
    filter.filter("a\x1b]8;;u \x1b[31", out);
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(filter.holding());
    // Nothing ends the link: its start is text, the colour inside it a colour.
    filter.finish(out);
    // finish writes the held bytes back unchanged, including the colour start that never got its
    // final byte.
    EXPECT_EQ(out, "a\x1b]8;;u \x1b[31");
    EXPECT_FALSE(filter.holding());
    out.clear();
    // Here the colour is completed by "m" and dropped, while the link start, never closed, still
    // passes as text.
    filter.filter("\x1b]8;;u \x1b[31mx", out);
    filter.finish(out);
    EXPECT_EQ(out, "\x1b]8;;u x");
}

TEST(EscapeFilterTest, AnUnfinishedSequenceLongerThanTheBoundIsPassedOnAsText) {
    // ESC, '[' and MAX_HELD digits make MAX_HELD + 2 bytes, more than the filter will hold.
    const std::string start = "\x1b[" + std::string(EscapeFilter::MAX_HELD, '1');
    EscapeFilter filter(NO_STYLES);
    std::string out;
    filter.filter(start, out);
    // Once the bound is passed, the bytes are written out at once and nothing stays held.
    EXPECT_FALSE(filter.holding());
    // The "m" arrives with nothing held, so it is plain text and the sequence passes through
    // whole.
    filter.filter("m", out);
    EXPECT_EQ(out, start + "m");
    // Within one piece a sequence has no bound.
    EXPECT_EQ(filter_escapes(start + "m", NO_STYLES), "");
}

}  // namespace
}  // namespace brix::os
