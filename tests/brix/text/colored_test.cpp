/*
 * Checks that each colour helper wraps the text form of its argument in one SGR sequence followed
 * by a reset. Also checks that the helpers convert to Style and that display_all_colors prints
 * every Color member as a styled line.
 */
#include "brix/text/colored.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace brix::text {
namespace {

TEST(ColoredTest, StylesWrapTextFormInSgrAndReset) {
    EXPECT_EQ(red("x"), "\x1b[31;1mx\x1b[0m");
    EXPECT_EQ(bold(5), "\x1b[1m5\x1b[0m");
    EXPECT_EQ(dark_gray(std::string("a b")), "\x1b[30;1ma b\x1b[0m");
    // Values use their own text forms: true shows as True, and an empty Value shows as None.
    EXPECT_EQ(gray(brix::Value(true)), "\x1b[37mTrue\x1b[0m");
    EXPECT_EQ(green(std::filesystem::path("d/f")), "\x1b[32;1md/f\x1b[0m");
    EXPECT_EQ(colored(Color::DarkBlue, brix::Value()), "\x1b[34mNone\x1b[0m");
}

TEST(ColoredTest, StyleFunctionsServeAsStyles) {
    const Style style = blue;
    EXPECT_EQ(style("go"), "\x1b[34;1mgo\x1b[0m");
}

TEST(ColoredTest, DisplayAllColorsWritesOneStyledLinePerMemberInOrder) {
    std::ostringstream out;
    display_all_colors(out);
    const std::string text = out.str();
    EXPECT_TRUE(text.starts_with("\x1b[1mColor.Bold\x1b[0m\n\x1b[30mColor.Black\x1b[0m\n"));
    EXPECT_TRUE(text.ends_with("\x1b[30;1mColor.DarkGray\x1b[0m\n"));
    // Seventeen newlines mean seventeen members, one line each, running from Bold to DarkGray.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
}

}  // namespace
}  // namespace brix::text
