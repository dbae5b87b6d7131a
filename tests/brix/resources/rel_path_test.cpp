#include "brix/resources/rel_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "brix/errors/user_error.h"

namespace brix {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(RelPathTest, ParsesEitherSeparatorAndDropsEmptyAndDotComponents) {
    struct Case {
        const char* input;
        const char* text;
    };
    const Case cases[] = {
        {"bin/x64/tool.dll", "bin/x64/tool.dll"},
        {"a\\.\\b//c", "a/b/c"},
        {"..\\x", "../x"},
        {"a/", "a"},
        {"./a", "a"},
        {"", "."},
        {".", "."},
        {"x/a:b", "x/a:b"},
    };
    for (const Case& c : cases) EXPECT_EQ(RelPath(c.input).str(), c.text) << c.input;
}

TEST(RelPathTest, AnchoredPathsAreRefused) {
    for (const char* anchored : {"C:\\x", "c:x", "\\x", "/x", "\\\\server\\share\\x", "C:"}) {
        EXPECT_THAT(
            [&] { RelPath{anchored}; },
            ThrowsMessage<ValueError>(HasSubstr(quote_text(anchored) + " is not a relative path")));
    }
    EXPECT_THAT(
        [] {
            RelPath::join({"a", "\\b"});
        },
        ThrowsMessage<ValueError>(HasSubstr("'\\\\b'")));
}

TEST(RelPathTest, ComparesComponentsCaseSensitively) {
    EXPECT_EQ(RelPath("Bin\\a.dll"), RelPath("Bin/a.dll"));
    EXPECT_NE(RelPath("bin/a.dll"), RelPath("Bin/a.dll"));
    EXPECT_EQ(std::hash<RelPath>{}(RelPath("Bin\\a.dll")),
              std::hash<RelPath>{}(RelPath("Bin/a.dll")));
    const std::unordered_set<RelPath> set{RelPath("a/b"), RelPath("a\\b"), RelPath("ab")};
    EXPECT_EQ(set.size(), 2u);
    // Component order, not text order: "a.dll" and "a/b" compare by their first component.
    std::vector<RelPath> paths{RelPath("b"), RelPath("a/z"), RelPath("a.dll"), RelPath("a")};
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const RelPath& p : paths) texts.push_back(p.str());
    EXPECT_THAT(texts, testing::ElementsAre("a", "a/z", "a.dll", "b"));
}

TEST(RelPathTest, RelativeToKeepsWhatLiesBelowTheBase) {
    EXPECT_EQ(RelPath::relative_to("C:\\root\\bin\\a.dll", "C:\\root").str(), "bin/a.dll");
    EXPECT_EQ(RelPath::relative_to("c:/root/a.dll", "C:\\root\\").str(), "a.dll");
    EXPECT_EQ(RelPath::relative_to(std::filesystem::path("/src/a/b"), std::filesystem::path("/src"))
                  .str(),
              "a/b");
    EXPECT_EQ(RelPath::relative_to("/src", "/src").str(), ".");
    for (const auto& [path, base] :
         {std::pair{"/srcx/a", "/src"}, {"src/a", "/src"}, {"D:\\root\\a", "C:\\root"}})
        EXPECT_THAT([&] { RelPath::relative_to(path, base); },
                    ThrowsMessage<ValueError>(HasSubstr("is not in the subpath of")))
            << path;
}

TEST(RelPathTest, JoiningGivesLongerPathsAndNativePaths) {
    EXPECT_EQ(RelPath::join({"bin", "x64\\a.dll"}).str(), "bin/x64/a.dll");
    EXPECT_EQ((RelPath("_velnor") / RelPath()).str(), "_velnor");
    EXPECT_EQ((RelPath() / "sub").str(), "sub");
    EXPECT_EQ(std::filesystem::path("/dest") / RelPath("a\\b.dll"),
              std::filesystem::path("/dest/a/b.dll"));
    EXPECT_EQ(RelPath().native(), std::filesystem::path("."));
}

TEST(RelPathTest, UnsafePathsAreRefusedWithTheirReason) {
    struct Case {
        std::string input;
        const char* reason;  // nullptr: safe
    };
    const Case cases[] = {
        {"a/b.dll", nullptr},
        {"..\\x", "'..' component"},
        {"a/../../b", "'..' component"},
        {".", "names no file"},
        {std::string("a\0b", 3), "NUL"},
        // Names that Windows cannot hold are refused on every platform.
        {"x/CON", "'CON' is a device name on Windows"},
        {"nul.txt", "'nul.txt' is a device name"},
        {"Aux.tar.gz", "device name"},
        {"com1", "device name"},
        {"LPT9.log", "device name"},
        {"prn .txt", "device name"},
        {"COM\u00b9", "device name"},
        {"console", nullptr},
        {"com10", nullptr},
        {"lpt0.txt", nullptr},
        {"nul_x", nullptr},
        {"a./b", "'a.' ends with '.', which Windows drops"},
        {"a/b ", "ends with a blank"},
        {"x/a:b", "contains ':'"},
        {"a<b", "contains '<'"},
        {"a>b", "contains '>'"},
        {"a\"b", "contains '\"'"},
        {"a|b", "contains '|'"},
        {"a?b", "contains '?'"},
        {"a*b", "contains '*'"},
        {"a\x07"
         "b",
         "control character 0x07"},
        {"tab\there", "control character 0x09"},
        {"\u00e9t\u00e9 .d/x", nullptr},
    };
    for (const Case& c : cases) {
        const RelPath path(c.input);
        EXPECT_EQ(path.is_safe(), c.reason == nullptr) << c.input;
        if (c.reason) {
            EXPECT_THAT([&] { path.check_safe(); },
                        ThrowsMessage<UserError>(
                            testing::AllOf(HasSubstr("Refusing unsafe path"), HasSubstr(c.reason))))
                << c.input;
        } else {
            EXPECT_NO_THROW(path.check_safe());
        }
    }
    EXPECT_THAT([] { RelPath("../x").check_safe(); },
                ThrowsMessage<UserError>(HasSubstr("'../x'")));
}

TEST(RelPathTest, CaseFoldingFollowsWindowsForLatinGreekAndCyrillic) {
    EXPECT_EQ(RelPath("Bin/a.dll").case_folded(), "BIN/A.DLL");
    // Latin-1, Latin Extended-A (even and odd pairs), Greek with final
    // sigma, Cyrillic; CJK stays as it is.
    EXPECT_EQ(RelPath("\u00e9\u00ff\u0101\u017e\u03c2\u03c3\u0436\u0451\u6587").case_folded(),
              RelPath("\u00c9\u0178\u0100\u017d\u03a3\u03a3\u0416\u0401\u6587").str());
    EXPECT_EQ(RelPath("\u00f7\u00d7").case_folded(), "\u00f7\u00d7");
}

TEST(RelPathTest, PathsThatWindowsCannotTellApartAreRefused) {
    const auto check = [](std::initializer_list<const char*> texts) {
        std::vector<RelPath> paths;
        for (const char* text : texts) paths.emplace_back(text);
        check_distinct_on_windows(paths);
    };
    EXPECT_NO_THROW(check({"a.txt", "b.txt", "Lib/x.dll", "lib/y.dll", "lib/x2.dll"}));
    EXPECT_THAT(
        [&] {
            check({"docs/Readme.txt", "bin/a", "docs/README.TXT"});
        },
        ThrowsMessage<UserError>(
            "Refusing path 'docs/README.TXT': Windows does not tell it apart from "
            "'docs/Readme.txt', which differs only in letter case"));
    EXPECT_THAT(
        [&] {
            check({"\u00c4rger", "\u00e4rger"});
        },
        ThrowsMessage<UserError>(HasSubstr("differs only in letter case")));
    // A file that is also a folder, in either order and either case.
    EXPECT_THAT(
        [&] {
            check({"a", "A/x"});
        },
        ThrowsMessage<UserError>("Refusing path 'A/x': its folder 'A' is also the file 'a'"));
    EXPECT_THAT(
        [&] {
            check({"lib/sub/x", "LIB/Sub"});
        },
        ThrowsMessage<UserError>(
            "Refusing path 'LIB/Sub': it is also the folder 'lib/sub' of 'lib/sub/x'"));
}

}  // namespace
}  // namespace brix
