/*
 * Tests shell-style name matching and the table of contents: gather_files collects the files below
 * a root with each one's directory relative to it, files_placed_in puts those directories below a
 * destination, and write_toc_file and read_toc_file store and load the result as JSON. TocTest
 * builds a fixed tree in a temporary directory for each test.
 */
#include "brix/resources/toc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/errors/error.h"
#include "brix/resources/file_text.h"
#include "support/expect_throw.h"
#include "support/temp_dir.h"

namespace brix::resources {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

TEST(MatchFileNameTest, PatternsMatchLikeShellFileNames) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // Unlike a shell, '*' also matches a leading dot; '?' takes one character, so the two-byte 'é'
    // counts as one; letter case must match. "*ab?" needs '*' to take "abc" before "ab" and '?'
    // match the last letter.
    const Case cases[] = {
        {"a.dll", "*", true},
        {".hidden", "*", true},
        {"a.dll", "*.dll", true},
        {"a.dll.txt", "*.dll", false},
        {"a.dll", "?.dll", true},
        {"ab.dll", "?.dll", false},
        {"é.dll", "?.dll", true},
        {"b.dll", "[abc].dll", true},
        {"d.dll", "[a-c].dll", false},
        {"d.dll", "[!a-c].dll", true},
        {"[x", "[x", true},
        {"]", "[]]", true},
        {"abcabd", "*ab?", true},
        {"", "*", true},
        {"", "?", false},
        {"A.DLL", "*.dll", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_file_name(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

class TocTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "src" / "sub" / "deeper");
        fs::create_directories(root_ / "src" / "dir.dll");
        for (const char* file : {"a.dll", "café.dll", "sub/b.dll", "sub/deeper/c.txt"})
            write_file_text(root_ / "src" / fs::path(file), file);
        // The directory "dir.dll" and the symlinked "link" are not files and are not followed, so
        // they add no entries: four files in all.
        fs::create_directory_symlink(root_ / "src" / "sub", root_ / "src" / "link");
    }

    fs::path src() const { return root_ / "src"; }
    valdex::testing::TempDir tmp_;
    // Declared after tmp_, so it is initialised from a directory already made.
    fs::path root_ = tmp_.path();
};

TEST_F(TocTest, GatherFilesGivesEachFileItsDirectoryBelowTheRoot) {
    const Toc toc = gather_files(src(), "*.dll");
    EXPECT_EQ(toc, (Toc{{src() / "a.dll", RelPath()},
                        {src() / "café.dll", RelPath()},
                        {src() / "sub" / "b.dll", RelPath("sub")}}));
    const Toc all = gather_files(src());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back(), (TocEntry{src() / "sub" / "deeper" / "c.txt", RelPath("sub/deeper")}));
    EXPECT_THROW(gather_files(root_ / "missing"), fs::filesystem_error);
}

TEST_F(TocTest, PlacedFilesRoundTripThroughTheTocFile) {
    const Toc placed = files_placed_in(gather_files(src(), "*.dll"), RelPath("_velnor"));
    EXPECT_EQ(placed[0].destination.str(), "_velnor");
    // Entry 2 is sub/b.dll, so its directory "sub" lands below "_velnor".
    EXPECT_EQ(placed[2].destination.str(), "_velnor/sub");
    const fs::path toc_file = root_ / "toc.json";
    write_toc_file(placed, toc_file);
    EXPECT_EQ(read_toc_file(toc_file), placed);
    const std::string text = read_file_text(toc_file);
    // The file uses CRLF line ends and four-space indents; each entry is a two-element array of
    // source and destination.
    EXPECT_EQ(text.substr(0, 12), "[\r\n    [\r\n  ");
    EXPECT_THAT(text, HasSubstr("café.dll\",\r\n        \"_velnor\"\r\n    ],"));
    EXPECT_THAT(text, testing::EndsWith("\"\r\n    ]\r\n]"));
}

TEST_F(TocTest, BadTocFilesFailNamingTheFileWithTheReasonAsCause) {
    const struct {
        const char* content;
        const char* reason;
    } cases[] = {
        {"[[\"a\", \"C:\\\\x\"]]", "'C:\\\\x' is not a relative path"},
        {"[[\"a\"]]", "entry 0 is not a pair of texts"},
        {"{}", "expected a JSON array"},
        {"[", "Invalid JSON"},
    };
    const fs::path toc_file = root_ / "toc.json";
    // Each bad file raises a ValueError naming the file, with the parse or validation error as its
    // cause; a missing file also becomes a ValueError, unlike with read_file_text.
    for (const auto& c : cases) {
        write_file_text(toc_file, c.content);
        EXPECT_THROW_THAT(read_toc_file(toc_file), ValueError, [&](const ValueError& e) {
            EXPECT_THAT(e.what(), HasSubstr(toc_file.string()));
            EXPECT_THAT(error_text(e.cause()), HasSubstr(c.reason)) << c.content;
        }) << c.content;
    }
    EXPECT_THROW_THAT(read_toc_file(root_ / "missing.json"), ValueError, [&](const ValueError& e) {
        EXPECT_THAT(error_text(e.cause()), HasSubstr("No such file or directory"));
    });
}

TEST_F(TocTest, WritingIntoAMissingDirectoryNamesTheFile) {
    EXPECT_THAT(
        [&] { write_file_text(root_ / "no" / "f", "x"); },
        testing::ThrowsMessage<fs::filesystem_error>(HasSubstr((root_ / "no" / "f").string())));
}

}  // namespace
}  // namespace brix::resources
