/*
 * Checks split_lines, which cuts UTF-8 text after each line end and either keeps the end with its
 * line or drops it under LineEnds::Drop. Also checks is_blank, which accepts text made only of
 * white space, ASCII or not.
 */
#include "brix/text/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brix/value/value.h"

namespace brix::text {
namespace {

using Lines = std::vector<std::string_view>;

TEST(SplitLines, EndsAtEveryKindOfLineEnd) {
    struct Case {
        std::string text;
        Lines kept;
        Lines dropped;
    };
    // An empty text gives no lines, and a final line end gives no trailing empty line. "\r\n"
    // counts as one end, while a lone "\r" is an end on its own.
    const Case cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {"a"}},
        {"a\n", {"a\n"}, {"a"}},
        {"a\r\nb", {"a\r\n", "b"}, {"a", "b"}},
        {"a\rb\n\n", {"a\r", "b\n", "\n"}, {"a", "b", ""}},
        {"a\vb\fc\x1c"
         "d\x1d"
         "e\x1e"
         "f",
         {"a\v", "b\f", "c\x1c", "d\x1d", "e\x1e", "f"},
         {"a", "b", "c", "d", "e", "f"}},
        {"a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9",
         {"a\xc2\x85", "b\xe2\x80\xa8", "c\xe2\x80\xa9"},
         {"a", "b", "c"}},
        // Other characters that share bytes with those line ends are not line ends.
        {"\xc3\x85\xe2\x80\xa6", {"\xc3\x85\xe2\x80\xa6"}, {"\xc3\x85\xe2\x80\xa6"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_lines(c.text), c.kept) << brix::quote_text(c.text);
        EXPECT_EQ(split_lines(c.text, LineEnds::Drop), c.dropped) << brix::quote_text(c.text);
    }
}

TEST(IsBlank, OnlyWhiteSpaceOfAnyKind) {
    // The empty text counts as blank. An invalid byte, or a control character that is not white
    // space, makes a text not blank.
    for (const char* blank : {"", " \t", "\n", "\v\f\x1c", "\xc2\xa0\xe3\x80\x80", "\xe2\x80\xa8"})
        EXPECT_TRUE(is_blank(blank)) << brix::quote_text(blank);
    for (const char* text : {"x", " x ", "\xc3\xa9", "\xff", "\x01"})
        EXPECT_FALSE(is_blank(text)) << brix::quote_text(text);
}

}  // namespace
}  // namespace brix::text
