/*
 * Tests RelPath under Windows path rules. Either slash separates parts, a drive and a root are
 * parsed apart, str() writes forward slashes, comparison and hashing ignore letter case, and
 * operator/ joins the way Windows resolves paths.
 */
#include "qv/rel_path.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace qv {
namespace {

TEST(WindowsRelPathTest, ParsedByWindowsRulesAndWrittenWithSlashes) {
    struct Case {
        std::string text;
        std::string shown;
        std::string drive;
        bool root;
    };
    // "." parts and empty parts are dropped, and an empty path shows as ".". "c:x" has a drive but
    // no root. For a UNC path, "//server/share" is the drive.
    const Case cases[] = {
        {"a\\b/c", "a/b/c", "", false},
        {"", ".", "", false},
        {".\\a\\.\\b\\", "a/b", "", false},
        {"..\\a", "../a", "", false},
        {"C:\\Program Files\\x", "C:/Program Files/x", "C:", true},
        {"c:x", "c:x", "c:", false},
        {"C:", "C:", "C:", false},
        {"\\\\server\\share\\dir", "//server/share/dir", "//server/share", true},
        {"\\top", "/top", "", true},
        {"a//b", "a/b", "", false},
    };
    for (const Case& c : cases) {
        const RelPath path(c.text);
        EXPECT_EQ(path.str(), c.shown) << c.text;
        EXPECT_EQ(path.drive(), c.drive) << c.text;
        EXPECT_EQ(path.has_root(), c.root) << c.text;
    }
    EXPECT_EQ(RelPath("a\\b\\c.txt").name(), "c.txt");
    EXPECT_EQ(RelPath("C:/a/b").parent().str(), "C:/a");
}

TEST(WindowsRelPathTest, LetterCaseIsIgnoredInComparisons) {
    EXPECT_EQ(RelPath("Dir\\File.TXT"), RelPath("dir/file.txt"));
    EXPECT_EQ(RelPath("C:\\x"), RelPath("c:/X"));
    EXPECT_NE(RelPath("a/b"), RelPath("a/c"));
    // "C:a" has no root but "C:/a" has one, so they differ even though the drive and the name
    // match.
    EXPECT_NE(RelPath("C:a"), RelPath("C:/a"));
    EXPECT_LT(RelPath("A/b"), RelPath("a/C"));
    // The hash ignores case just as equality does, so the two spellings are one element.
    const std::unordered_set<RelPath> set = {RelPath("ABC"), RelPath("abc")};
    EXPECT_EQ(set.size(), 1u);
}

TEST(WindowsRelPathTest, JoinedByWindowsRules) {
    struct Case {
        std::string base;
        std::string sub;
        std::string joined;
    };
    // A rooted sub keeps only the base's drive. Another drive, or a UNC path, replaces the base. A
    // drive-relative sub on the same drive, compared without case, appends to the base and shows
    // the sub's spelling "c:". A "." base vanishes.
    const Case cases[] = {
        {"C:/a", "b\\c", "C:/a/b/c"},
        {"C:/a", "\\b", "C:/b"},
        {"C:/a", "D:b", "D:b"},
        {"C:/a", "c:b", "c:/a/b"},
        {"a", "//srv/share/x", "//srv/share/x"},
        {".", "x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((RelPath(c.base) / c.sub).str(), c.joined) << c.base << " / " << c.sub;
    }
}

}  // namespace
}  // namespace qv
