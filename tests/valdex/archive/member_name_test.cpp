/*
 * Checks normalize_member_name. It drops "." parts and repeated or trailing slashes, and keeps a
 * colon inside a name. It returns nullopt for empty results, absolute paths, paths with "..",
 * including "a/..", backslash paths and drive-letter prefixes.
 */
#include "valdex/archive/member_name.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

TEST(NormalizeMemberName, CanonicalFormsAndRefusals) {
    struct Case {
        const char* name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"bin/a.dll", "bin/a.dll"},
        {"./bin//a.dll", "bin/a.dll"},
        {"bin/./x/", "bin/x"},
        {"a:b/c", "a:b/c"},  // a colon inside a name is an ordinary character here
        {"", std::nullopt},
        {".", std::nullopt},
        {"./", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a/..", std::nullopt},
        {"a\\..\\x", std::nullopt},  // a separator on Windows
        {"C:/x", std::nullopt},
        {"c:", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_member_name(c.name), c.expected) << c.name;
    // An explicit length of 3 keeps the embedded NUL in the view, so the name reaches the function
    // whole.
    EXPECT_EQ(normalize_member_name(std::string_view("a\0b", 3)), std::nullopt);
}

}  // namespace
}  // namespace valdex
