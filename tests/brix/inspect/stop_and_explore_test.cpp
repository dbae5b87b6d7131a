/*
 * Tests src_info's text form and handle_stop_and_explore. handle_stop_and_explore runs a callable;
 * when the callable throws StopAndExplore, it merges the variables carried by that error into the
 * caller's global and local maps and prints where the error was thrown. It returns true only in
 * that case. A normal end returns false, and any other error passes through with nothing printed.
 */
#include "brix/inspect/stop_and_explore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace brix::inspect {
namespace {

using ::testing::HasSubstr;

TEST(SrcInfoTest, TextForm) {
    struct Case {
        SrcInfo info;
        std::string text;
    };
    // A module goes before the function, joined by a dot, and file and line follow in parentheses.
    // A missing file drops the parentheses, a zero or missing line leaves only the file, and an
    // empty module counts as none.
    const Case cases[] = {
        {{"F", "f", 12, "m"}, "m.f (F:12)"},     {{"F", "f", 12, std::nullopt}, "f (F:12)"},
        {{std::nullopt, "f", 12, "m"}, "m.f"},   {{"F", "f", 0, "m"}, "m.f (F)"},
        {{"F", "f", std::nullopt, ""}, "f (F)"},
    };
    for (const auto& c : cases) EXPECT_EQ(src_info(c.info), c.text);
}

void raising_function() {
    const int test_value = 123;
    throw StopAndExplore({.globals = {{"test_func", "<function test_func>"}},
                          .locals = {{"test_value", test_value}}});
}

TEST(StopAndExploreTest, HandlingMakesTheVariablesVisibleAndNamesThePlace) {
    Map globals{{"kept", 1}};
    Map locals;
    std::ostringstream out;
    // Globals already present, such as "kept", stay alongside the merged ones. The text opens with
    // a fixed lead-in, names the function and this file, and lists each local indented by four
    // spaces.
    EXPECT_TRUE(handle_stop_and_explore(raising_function, globals, locals, out));
    EXPECT_EQ(locals.at("test_value"), Value(123));
    EXPECT_EQ(globals.at("test_func"), Value("<function test_func>"));
    EXPECT_EQ(globals.at("kept"), Value(1));
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("StopAndExplore was thrown in function ", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr("raising_function"));
    EXPECT_THAT(text, HasSubstr("stop_and_explore_test.cpp:"));
    EXPECT_THAT(
        text, HasSubstr(".\nYou can now explore local and global variables available at the point "
                        "of exception raising.\n"));
    EXPECT_THAT(text, HasSubstr("    test_value = 123\n"));
}

TEST(StopAndExploreTest, OtherErrorsPassAndNormalEndsCatchNothing) {
    Map globals, locals;
    std::ostringstream out;
    EXPECT_FALSE(handle_stop_and_explore([] {}, globals, locals, out));
    EXPECT_THROW(
        handle_stop_and_explore([] { throw std::runtime_error("x"); }, globals, locals, out),
        std::runtime_error);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace brix::inspect
