/*
 * Tests the line helpers. expand_tabs expands tabs by column, elide_middle cuts a line's middle to
 * a width and drops escapes, and line_chunks_to_lines joins chunks pulled from a TextSource into
 * whole lines. overwrite_adjacent_lines lets lines that match a predicate overwrite each other by
 * means of erasing_line. A TextSource is pulled one chunk at a time, and an empty chunk ends it.
 */
#include "qv/line_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/errors/error.h"

namespace qv {
namespace {

using ::testing::ElementsAre;

TEST(ExpandTabs, ExpandsToMultiplesOfFourBeforeTrailingWhiteSpace) {
    // Tab stops fall at every fourth column: after "a", three blanks reach column 4, and after
    // "abcd", four blanks reach column 8. The two-byte character counts as a single column.
    const std::pair<std::string, std::string> cases[] = {
        {"a\tb", "a   b"},
        {"abcd\tx", "abcd    x"},
        {"\tx\n", "    x\n"},
        {"ab\t\tc", "ab      c"},
        {"a\t", "a\t"},                         // a trailing tab is left alone
        {"a\tb \t\n", "a   b \t\n"},            // so is every tab in the trailing white space
        {" \t \n", " \t \n"},                   // a blank line stays as it is
        {"\xc3\xa9\tx", "\xc3\xa9   x"},        // a character counts as one column, not per byte
        {"a\tb\xc2\xa0\t", "a   b\xc2\xa0\t"},  // non-breaking space is white space too
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(expand_tabs(line), expected) << brix::quote_text(line);
    }
}

TEST(ElideMiddle, CutsTheMiddleToTheWidthAndDropsEscapes) {
    struct Case {
        std::string line;
        int width;
        int dots;
        std::string expected;
    };
    // Keeps width minus dots characters, with the larger half at the end: width 8 with 3 dots
    // keeps 2 before and 3 after. A width at or below the dot count keeps only dots cut to that
    // width, and a width of 0 or less gives nothing.
    const Case cases[] = {
        {"abcdefghij", 7, 3, "ab...ij"},
        {"abcdefghij", 8, 3, "ab...hij"},
        {"abcdefghij", 3, 3, "..."},
        {"abcdefghij", 2, 3, ".."},
        {"abcdefghij", 0, 3, ""},
        {"abcdefghij", -4, 3, ""},
        {"abcdefghij", 12, 3, "abcdefghij"},
        {"abcdefghij", 10, 3, "abcdefghij"},
        {"abcdefghij", 6, 1, "ab.hij"},
        {"\x1b[1mabcdefghij\x1b[0m", 7, 3, "ab...ij"},
        {"\x1b[31mabc\x1b[0m", 12, 3, "abc"},
        {"\x1b[31mabc\x1b[0m", 2, 3, ".."},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4, 2, "\xc3\xa9..\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elide_middle(c.line, c.width, c.dots), c.expected)
            << brix::quote_text(c.line) << " width " << c.width;
    }
}

TEST(LineChunksToLines, JoinsChunksIntoLinesAndStopsAtAnEmptyChunk) {
    int chunks_read = 0;
    // Wraps the source to count how often it is pulled.
    TextSource counted = [&, source = source_of({"ab", "c\nd", "", "e"})]() {
        ++chunks_read;
        return source();
    };
    // "ab" and "c" join into one line. The trailing "d" is given a line end when the empty chunk
    // ends the input.
    EXPECT_THAT(collect(line_chunks_to_lines(counted)), ElementsAre("abc\n", "d\n"));
    EXPECT_EQ(chunks_read, 3);  // "e" after the empty chunk is never read
}

TEST(LineChunksToLines, KeepsCarriageReturnsInsideTheLine) {
    EXPECT_THAT(collect(line_chunks_to_lines(source_of({"10%\r20%\r", "done\n\nx\r", "\n"}))),
                ElementsAre("10%\r20%\rdone\n", "\n", "x\r\n"));
    EXPECT_THAT(collect(line_chunks_to_lines(source_of({}))), ElementsAre());
}

TEST(OverwriteAdjacentLines, LinesThatMatchOverwriteEachOther) {
    auto progress_line = [](std::string_view line) { return line.starts_with("p"); };
    // A matching line is written without its line end, and the next matching line erases it first.
    // A following line that does not match first closes it with a line end. A matching line that
    // comes last gets its line end as a chunk of its own.
    EXPECT_THAT(
        collect(overwrite_adjacent_lines(source_of({"p1\n", "p2\n", "x\n"}), progress_line)),
        ElementsAre("p1", erasing_line() + "p2", "\nx\n"));
    EXPECT_THAT(collect(overwrite_adjacent_lines(source_of({"x\n", "p1\n"}), progress_line)),
                ElementsAre("x\n", "p1", "\n"));
    EXPECT_THAT(collect(overwrite_adjacent_lines(source_of({}), progress_line)), ElementsAre());
}

TEST(OverwriteAdjacentLines, RefusesALineWithoutItsLineEnd) {
    TextSource chunks =
        overwrite_adjacent_lines(source_of({"p1"}), [](std::string_view) { return true; });
    // The check happens when the chunk is pulled, not when the source is built.
    EXPECT_THROW(chunks(), brix::AssertionError);
}

TEST(ErasingLine, IsCarriageReturnAndEraseToEndOfLine) {
    EXPECT_EQ(erasing_line(), "\r\x1b[0K");
}

}  // namespace
}  // namespace qv
