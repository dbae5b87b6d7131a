/*
 * Exercises RelPath: parsing text with either separator, refusing anchored paths, comparison and
 * hashing by component, relative_to, joining, and the safety, length and Windows letter-case
 * checks that refuse paths before installing. Safety and length refusals are UserErrors whose
 * messages give the path and the reason, while malformed input to the constructor or join is a
 * ValueError. check_distinct_on_windows checks a whole list at once, and DistinctOnWindows keeps
 * what it has seen across add calls.
 */
#include "brix/resources/rel_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "brix/errors/user_error.h"
#include "brix/os/name_limits.h"

namespace brix {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(RelPathTest, ParsesEitherSeparatorAndDropsEmptyAndDotComponents) {
    struct Case {
        const char* input;
        const char* text;
    };
    // '..' stays a component here and is refused only by the safety check; a colon after the first
    // component is not read as a drive, so "x/a:b" parses and is refused later for its ':'.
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
    // Drive letters with or without a separator, a bare drive, either root separator and a UNC
    // share all count as anchored.
    for (const char* anchored : {"C:\\x", "c:x", "\\x", "/x", "\\\\server\\share\\x", "C:"}) {
        EXPECT_THAT(
            [&] { RelPath{anchored}; },
            ThrowsMessage<ValueError>(HasSubstr(quote_text(anchored) + " is not a relative path")));
    }
    EXPECT_THAT(
        [] {
            // join checks each piece on its own; the message quotes "\b" with its backslash
            // doubled.
            RelPath::join({"a", "\\b"});
        },
        ThrowsMessage<ValueError>(HasSubstr("'\\\\b'")));
}

TEST(RelPathTest, ComparesComponentsCaseSensitively) {
    EXPECT_EQ(RelPath("Bin\\a.dll"), RelPath("Bin/a.dll"));
    EXPECT_NE(RelPath("bin/a.dll"), RelPath("Bin/a.dll"));
    EXPECT_EQ(std::hash<RelPath>{}(RelPath("Bin\\a.dll")),
              std::hash<RelPath>{}(RelPath("Bin/a.dll")));
    // 'a/b' and 'a\b' are one element and 'ab' the other, hence 2.
    const std::unordered_set<RelPath> set{RelPath("a/b"), RelPath("a\\b"), RelPath("ab")};
    EXPECT_EQ(set.size(), 2u);
    // Component order, not text order: "a.dll" and "a/b" compare by their first component.
    std::vector<RelPath> paths{RelPath("b"), RelPath("a/z"), RelPath("a.dll"), RelPath("a")};
    // Text order would put "a.dll" before "a/z" since '.' sorts before '/'; by component, "a" is a
    // prefix of "a/z" and comes first, and "a" < "a.dll" puts "a/z" before "a.dll".
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const RelPath& p : paths) texts.push_back(p.str());
    EXPECT_THAT(texts, testing::ElementsAre("a", "a/z", "a.dll", "b"));
}

TEST(RelPathTest, RelativeToKeepsWhatLiesBelowTheBase) {
    EXPECT_EQ(RelPath::relative_to("C:\\root\\bin\\a.dll", "C:\\root").str(), "bin/a.dll");
    // Drive letters compare without letter case, and a trailing separator on the base is ignored.
    EXPECT_EQ(RelPath::relative_to("c:/root/a.dll", "C:\\root\\").str(), "a.dll");
    EXPECT_EQ(RelPath::relative_to(std::filesystem::path("/src/a/b"), std::filesystem::path("/src"))
                  .str(),
              "a/b");
    EXPECT_EQ(RelPath::relative_to("/src", "/src").str(), ".");
    // Refused: "/srcx" shares text but not a component with "/src", a relative path is not below
    // an absolute base, and different drives share nothing.
    for (const auto& [path, base] :
         {std::pair{"/srcx/a", "/src"}, {"src/a", "/src"}, {"D:\\root\\a", "C:\\root"}})
        EXPECT_THAT([&] { RelPath::relative_to(path, base); },
                    ThrowsMessage<ValueError>(HasSubstr("is not in the subpath of")))
            << path;
}

TEST(RelPathTest, JoiningGivesLongerPathsAndNativePaths) {
    EXPECT_EQ(RelPath::join({"bin", "x64\\a.dll"}).str(), "bin/x64/a.dll");
    // An empty RelPath is "." and leaves the other side of "/" unchanged.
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
    // Device names match without letter case, in any component, whatever follows the first dot,
    // and with blanks before that dot; COM and LPT take one digit 0 to 9 or a superscript ¹, ² or
    // ³, but not two digits or superscript 4. CONIN$ and CONOUT$ match only as the whole part
    // before the dot.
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
        {"com0", "device name"},
        {"LPT0.txt", "device name"},
        {"lpt\u00b3.log", "device name"},
        {"Com\u00b2 .a.b", "device name"},
        {"CONIN$", "'CONIN$' is a device name"},
        {"x/conout$", "device name"},
        {"CONIN$.txt", "device name"},
        {"CONOUT$ .log", "device name"},
        {"console", nullptr},
        {"com10", nullptr},
        {"com00", nullptr},
        {"COM\u2074", nullptr},
        {"CONIN", nullptr},
        {"CONIN$x", nullptr},
        {"$CONOUT$", nullptr},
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
    // Each case checks that is_safe and check_safe agree and that a refusal carries the expected
    // reason; "été .d/x" shows a blank is refused only at the end of a name.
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
    // The message quotes the whole path, not just its '..' component.
    EXPECT_THAT([] { RelPath("../x").check_safe(); },
                ThrowsMessage<UserError>(HasSubstr("'../x'")));
}

// A name on this system is one component whatever it holds: what Windows
// would read as a drive, a share or separators is refused, never parsed.
TEST(RelPathTest, NativeNamesAreTakenWholeAndWhatWindowsReadsOtherwiseIsRefused) {
    struct Case {
        const char* native;
        std::vector<std::string> parts;
        const char* reason;  // nullptr: safe
    };
    // from_native splits only at '/', so backslashes, drive letters and '..' stay inside one
    // component and the safety check refuses them; "\xff" can start no UTF-8 sequence and "\xc3"
    // needs a continuation byte where "(" stands.
    const Case cases[] = {
        {"bin/tool.exe", {"bin", "tool.exe"}, nullptr},
        {"./a b/c", {"a b", "c"}, nullptr},
        {"C:x", {"C:x"}, "contains ':'"},
        {"d/\\\\srv\\share", {"d", "\\\\srv\\share"}, "contains '\\'"},
        {"x\\..\\..\\evil", {"x\\..\\..\\evil"}, "contains '\\'"},
        {"a/\xff.txt", {"a", "\xff.txt"}, "not UTF-8"},
        {"a/\xc3(", {"a", "\xc3("}, "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        const RelPath path = RelPath::from_native(std::filesystem::path(c.native));
        EXPECT_EQ(path.parts(), c.parts);
        EXPECT_EQ(path.is_safe(), c.reason == nullptr);
        if (c.reason) {
            EXPECT_THAT([&] { path.check_safe(); }, ThrowsMessage<UserError>(HasSubstr(c.reason)));
        }
    }
}

// The limits of both systems, for paths installed below a directory whose
// own path has the given length.
TEST(RelPathTest, NamesAndPathsLongerThanTheSystemHoldsAreRefused) {
    // A UTF-8 'é' is two bytes and one UTF-16 unit; the emoji is four bytes and two UTF-16 units.
    const std::string e_acute = "\u00e9", emoji = "\U0001F600";
    const auto times = [](const std::string& unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    struct Case {
        const os::NameLimits& limits;
        std::size_t dir_length;
        std::string path;
        const char* refusal;  // nullptr: fits
    };
    // Worked numbers: Linux holds names of 255 bytes, so 128 'é' or 64 emoji, at 256 bytes, are
    // refused. The path limit counts directory, separator and path: 4000 + 1 + 94 = 4095 fits,
    // 4000 + 1 + 95 = 4096 does not. Twenty-four 201-byte components plus "x" make 4825 bytes, and
    // below a 5-byte directory 4831. The 4096-byte name is reported with its own length, not the
    // path's 4102. On Windows 127 emoji and an "x" make 255 units, and max_path - 11 + 1 + 10 is
    // exactly max_path, which fits.
    const Case cases[] = {
        {os::LINUX_NAME_LIMITS, 5, "a/" + times("n", 255), nullptr},
        {
            os::LINUX_NAME_LIMITS,
            5,
            "a/" + times("n", 256) + "/b",
            "its name 'nnn",
        },
        {os::LINUX_NAME_LIMITS, 5, times("n", 300),
         "has 300 bytes, and the longest name that Linux file systems hold has 255"},
        {os::LINUX_NAME_LIMITS, 5, times("n", 4096), "has 4096 bytes"},
        {os::LINUX_NAME_LIMITS, 5, times(e_acute, 128), "has 256 bytes"},
        {os::LINUX_NAME_LIMITS, 5, times(emoji, 64), "has 256 bytes"},
        // the directory, a separator and the path: at most PATH_MAX less its NUL
        {os::LINUX_NAME_LIMITS, 4000, times("p", 94), nullptr},
        {os::LINUX_NAME_LIMITS, 4000, "a/" + times("p", 93),
         "below /dest it would have a path of 4096 bytes, and the longest path the installer "
         "can write on Linux has 4095"},
        {os::LINUX_NAME_LIMITS, 5, times(times("d", 200) + "/", 24) + "x", "path of 4831 bytes"},
        {os::WINDOWS_NAME_LIMITS, 6, times(e_acute, 255), nullptr},
        {os::WINDOWS_NAME_LIMITS, 6, times(e_acute, 256),
         "has 256 UTF-16 units, and the longest name that Windows file systems hold has 255"},
        {os::WINDOWS_NAME_LIMITS, 6, times(emoji, 127) + "x", nullptr},
        {os::WINDOWS_NAME_LIMITS, 6, times(emoji, 128), "has 256 UTF-16 units"},
        {os::WINDOWS_NAME_LIMITS, 6, times(times("d", 200) + "/", 24) + "x", nullptr},
        {os::WINDOWS_NAME_LIMITS, os::WINDOWS_NAME_LIMITS.max_path - 11, times("w", 10), nullptr},
        {os::WINDOWS_NAME_LIMITS, os::WINDOWS_NAME_LIMITS.max_path - 11, times("w", 11),
         "the longest path the installer can write on Windows has"},
    };
    for (const Case& c : cases) {
        // The trace shows the first 20 characters and the length, since some paths run to
        // thousands of characters.
        SCOPED_TRACE(c.path.substr(0, 20) + "... " + std::to_string(c.path.size()));
        const RelPath path(c.path);
        if (c.refusal) {
            // The directory is given only by its length and by the name used in messages ("below
            // /dest"); each message starts with the path's first 20 characters.
            EXPECT_THAT([&] { path.check_fits(c.limits, c.dir_length, "/dest"); },
                        ThrowsMessage<UserError>(testing::AllOf(
                            testing::StartsWith("Refusing path '" + c.path.substr(0, 20)),
                            HasSubstr(c.refusal))));
        } else {
            EXPECT_NO_THROW(path.check_fits(c.limits, c.dir_length, "/dest"));
        }
    }
}

// Names Windows compares as one: Unicode's simple case folding, whatever the
// alphabet and beyond the first 65,536 code points, and Windows' own dotless i.
TEST(RelPathTest, NamesThatDifferOnlyInLetterCaseAreOneNameOnWindows) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Simple folding maps one character to one: capital sharp s folds to "ß", but "ß" never
    // becomes "ss" and "ﬀ" stays apart from "ff". Dotless ı also matches I, while İ stays apart
    // from i; accents are kept, so "é" is not "e".
    const Case cases[] = {
        {"Bin/a.dll", "BIN/A.DLL", true},
        {"\u00e9\u00ff\u0101\u017e", "\u00c9\u0178\u0100\u017d", true},  // Latin-1, Extended-A
        {"\u03c2\u03c3", "\u03a3\u03a3", true},                          // final sigma
        {"\u0436\u0451", "\u0416\u0401", true},                          // Cyrillic
        {"\uff21.txt", "\uff41.txt", true},                              // full-width
        {"\u0243", "\u0180", true},                                      // Latin Extended-B
        {"\u0531\u0562", "\u0561\u0532", true},                          // Armenian
        {"\u216b", "\u217b", true},                                      // Roman numerals
        {"\u24b6", "\u24d0", true},                                      // circled letters
        {"\U00010400", "\U00010428", true},                              // Deseret
        {"\u13a0", "\uab70", true},                                      // Cherokee
        {"\u10a0", "\u2d00", true},                                      // Georgian
        {"\u1e00", "\u1e01", true},  // Latin Extended Additional
        {"\u212a", "k", true},       // Kelvin sign
        {"\u017f", "S", true},       // long s
        {"\u00b5", "\u039c", true},  // micro sign
        {"\u1e9e", "\u00df", true},  // capital sharp s
        {"\u0131", "I", true},       // dotless i
        {"\u00df", "ss", false},     // full folding only
        {"\ufb00", "ff", false},
        {"\u0130", "i", false},
        {"\u00e9", "e", false},
        {"\u6587", "\u6588", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        // For each pair, equal case_folded results and a check_distinct_on_windows refusal must go
        // together.
        EXPECT_EQ(RelPath(c.a).case_folded() == RelPath(c.b).case_folded(), c.same);
        const std::vector<RelPath> paths{RelPath(c.a), RelPath(c.b)};
        if (c.same) {
            EXPECT_THAT([&] { check_distinct_on_windows(paths); },
                        ThrowsMessage<UserError>(HasSubstr("differs only in letter case")));
        } else {
            EXPECT_NO_THROW(check_distinct_on_windows(paths));
        }
    }
}

TEST(RelPathTest, PathsThatWindowsCannotTellApartAreRefused) {
    const auto check = [](std::initializer_list<const char*> texts) {
        std::vector<RelPath> paths;
        for (const char* text : texts) paths.emplace_back(text);
        check_distinct_on_windows(paths);
    };
    // Folders differing only in case, such as "Lib" and "lib", are one folder and accepted; only a
    // second "x.dll" in it would clash, and "x2.dll" is another name.
    EXPECT_NO_THROW(check({"a.txt", "b.txt", "Lib/x.dll", "lib/y.dll", "lib/x2.dll"}));
    EXPECT_THAT(
        [&] {
            // The later path is refused and the earlier one named, whatever lies between them.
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
            // With the file after the folder the message turns round, naming the folder of the
            // earlier path.
            check({"lib/sub/x", "LIB/Sub"});
        },
        ThrowsMessage<UserError>(
            "Refusing path 'LIB/Sub': it is also the folder 'lib/sub' of 'lib/sub/x'"));

    // Paths are checked one at a time, and what was seen stays known as the
    // list grows long.
    std::vector<std::string> many;
    // Path i goes into "dir" + i % 50, so "dir7/f7" exists, f2009 lies in dir9 since 2009 % 50 =
    // 9, and "dir49/f49" is the first file in dir49.
    for (int i = 0; i < 3000; ++i)
        many.push_back("dir" + std::to_string(i % 50) + "/f" + std::to_string(i));
    // A DistinctOnWindows keeps the paths added so far, and each add is checked against them.
    DistinctOnWindows distinct;
    for (const std::string& path : many) distinct.add(path);
    EXPECT_THAT([&] { distinct.add("DIR7/F7"); },
                ThrowsMessage<UserError>("Refusing path 'DIR7/F7': Windows does not tell it apart "
                                         "from 'dir7/f7', which differs only in letter case"));
    EXPECT_THAT([&] { distinct.add("Dir9/f2009/x"); },
                ThrowsMessage<UserError>(
                    "Refusing path 'Dir9/f2009/x': its folder 'Dir9/f2009' is also the file "
                    "'dir9/f2009'"));
    EXPECT_THAT([&] { distinct.add("DIR49"); },
                ThrowsMessage<UserError>(
                    "Refusing path 'DIR49': it is also the folder 'dir49' of 'dir49/f49'"));
    // Adding the very same path again is not a clash; only a different spelling of it is refused.
    EXPECT_NO_THROW(distinct.add("dir0/f0"));
}

}  // namespace
}  // namespace brix
