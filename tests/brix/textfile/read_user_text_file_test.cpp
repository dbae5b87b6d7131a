/*
 * Tests reading settings files written by users: decode_user_input_file_contents takes the
 * encoding from a given name, an XML declaration, a byte mark or pattern, or a choice between
 * UTF-8 and the system encoding, then turns CR LF or lone CR into LF; read_user_text_file adds
 * reading from disk under a size limit. Failures are checked as the whole chain of messages from
 * failure_of, so each "while" step is part of the expected result.
 */
#include "brix/textfile/read_user_text_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "brix/errors/user_error.h"
#include "brix/os/os_error.h"
#include "error_chain.h"
#include "support/expect_throw.h"
#include "support/temp_dir.h"

namespace brix::textfile {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

const std::string ZAZOLC_CP1250 = "za\xBF\xF3\xB3\xE6";  // "zażółć"

// No encoding is given, so each row exercises detection: marks and UTF-16/32 patterns win over the
// system encoding, ASCII bytes read the same either way, and bytes that read as both UTF-8 and the
// system encoding are settled as the notes on the rows say.
TEST(DecodeUserInputTest, EncodingIsFoundWithoutBeingNamed) {
    struct Case {
        std::string filename;
        std::string bytes;
        std::string system_encoding;
        std::string text;
    };
    const Case cases[] = {
        {"cfg.yaml", "a: 1", "cp1250", "a: 1"},
        {"cfg.txt", "a: 1", "utf-8", "a: 1"},
        {"cfg.yaml",
         "\xEF\xBB\xBF"
         "a: 1",
         "ascii", "a: 1"},
        {"cfg.txt",
         "\xFF\xFE"
         "a\x00\xE9\x00"s,
         "ascii", "aé"},
        {"cfg.txt", "a\x00:\x00"s, "ascii", "a:"},  // X 00 without a mark
        {"cfg.txt",
         "\x0A\x00"
         "a\x00"s,
         "ascii",
         "\n\x00"
         "a\x00"s},  // a line feed first: ASCII
        {"cfg.txt",
         "\xFF\xFE\x00\x00"
         "a\x00\x00\x00"s,
         "ascii", "a"},
        {"notes.txt", ZAZOLC_CP1250, "cp1250", "zażółć"},
        {"cfg.yml", ZAZOLC_CP1250, "cp1250", "zażółć"},
        {"cfg.yaml", ZAZOLC_CP1250, "cp1250", "zażółć"},
        {"notes.txt", "\xC3\xB3", "cp1250", "ó"},   // "Ăł" in cp1250, and Ă is not Polish
        {"notes.txt", "\xC5\x82", "cp1250", "ł"},   // "Ĺ‚" in cp1250
        {"notes.txt", "\xC6\xB9", "cp1250", "Ćą"},  // also UTF-8 "ƹ", but Polish in cp1250
        {"notes.txt", "caf\xC3\xA9", "ascii", "café"},
        {"notes.txt", "caf\xE9", "cp1252", "café"},
        {"cfg.JSON", "\"\xC3\xA9\"", "cp1250", "\"é\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            decode_user_input_file_contents(c.filename, c.bytes, std::nullopt, c.system_encoding),
            c.text)
            << c.filename << " " << c.system_encoding;
}

// CR LF and lone CR both become LF; LF CR matches no convention, so it is kept as it is rather
// than rejected. Mixed conventions fail with a bare UnambiguousNewlines message, with no "while"
// step, even when an encoding is named.
TEST(DecodeUserInputTest, LineEndsBecomeLineFeedsUnlessMixed) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\nb\n"},
        {"a\n\rb", "a\n\rb"},
        {"a\nb", "a\nb"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(decode_user_input_file_contents("a.txt", bytes, std::nullopt, "utf-8"), text);
    EXPECT_THAT(failure_of([] { decode_user_input_file_contents("a.txt", "a\r\nb\n", "utf-8"); }),
                ElementsAre("Unambiguous newlines: Unix (LF) and Windows (CR-LF)"));
    EXPECT_THAT(
        failure_of([] { decode_user_input_file_contents("a.txt", "a\r\nb\nc\rd", {}, "utf-8"); }),
        ElementsAre("Unambiguous newlines: Mac (CR), Unix (LF) and Windows (CR-LF)"));
}

// The wrapping shows which path chose the encoding: a named one adds one step, the fallback adds
// two, an XML declaration adds its own, and a failure after a detected UTF-16 mark or an XML parse
// error has none. A successful decode gives an empty chain. Position 42 counts bytes from the
// start of the file, the 38-byte declaration and its line feed included.
TEST(DecodeUserInputTest, FailuresSayWhatWasBeingDone) {
    struct Case {
        std::string filename;
        std::string bytes;
        std::optional<std::string> encoding;
        std::string system_encoding;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"a.txt",
         "a",
         "klingon",
         "utf-8",
         {"while decoding with klingon encoding", "unknown encoding: 'klingon'"}},
        {"a.txt",
         "a",
         "UTF-8 BOM",
         "utf-8",
         {"while decoding with UTF-8 BOM encoding",
          "missing expected BOM required by encoding 'UTF-8 BOM'"}},
        {"a.txt",
         "\xEF\xBB\xBF"
         "a",
         "UTF-8 BOM",
         "utf-8",
         {}},
        {"a.txt",
         "ab\x81\xFF",
         std::nullopt,
         "cp1252",
         {"while decoding with unknown encoding",
          "while decoding with system default encoding cp1252",
          "'cp1252' codec can't decode byte 0x81 in position 2 (line 1, column 3): invalid or "
          "undefined byte"}},
        {"a.txt",
         "\xFF\xFE"
         "a\x00"
         "b"s,
         std::nullopt,
         "utf-8",
         {"'utf-16-le' codec can't decode byte 0x62 in position 2 (line 1, column 2): truncated "
          "data"}},
        {"a.xml",
         "<?xml version='1.0' encoding='klingon'?><a/>",
         std::nullopt,
         "utf-8",
         {"while decoding with encoding klingon from XML header", "unknown encoding: 'klingon'"}},
        {"a.xml",
         "<?xml version='1.0' encoding='utf-8'?>\n<a>\xE9</a>",
         std::nullopt,
         "utf-8",
         {"while decoding with encoding utf-8 from XML header",
          "'utf-8' codec can't decode byte 0xe9 in position 42 (line 2, column 4): invalid "
          "continuation byte"}},
        {"a.xml",
         "<?xml version='1.0' encoding='utf-8'?>\n<a>\n</b>",
         std::nullopt,
         "utf-8",
         {"mismatched tag at line 3, column 3"}},
        {"a.xml",
         "<?xml encoding='utf-8'?><a/>",
         std::nullopt,
         "utf-8",
         {"XML declaration not well-formed at line 1, column 7"}},
    };
    for (const auto& c : cases) {
        const auto messages = failure_of([&] {
            decode_user_input_file_contents(c.filename, c.bytes, c.encoding, c.system_encoding);
        });
        EXPECT_EQ(messages, c.messages) << c.bytes;
    }
}

TEST(DecodeUserInputTest, XmlFilesFollowTheirDeclaration) {
    const std::string declared =
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<a>" + ZAZOLC_CP1250 + "</a>\r\n";
    // The declared windows-1250 wins over the utf-8 system encoding, CR LF becomes LF in the
    // result, and the upper-case A.XML still counts as XML.
    EXPECT_EQ(decode_user_input_file_contents("A.XML", declared, std::nullopt, "utf-8"),
              "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a>zażółć</a>\n");
    // Without an encoding in the declaration the unknown-encoding rules apply.
    EXPECT_EQ(decode_user_input_file_contents("a.xml", "<?xml version='1.0'?><a>\xC3\xA9</a>",
                                              std::nullopt, "cp1250"),
              "<?xml version='1.0'?><a>é</a>");
    // Only .xml files are parsed as XML.
    EXPECT_EQ(decode_user_input_file_contents("a.txt", "<a>", std::nullopt, "utf-8"), "<a>");
}

class ReadUserTextFileTest : public testing::Test {
  protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        // The ofstream is a temporary, destroyed at the end of the statement, so its bytes are
        // flushed and the file closed before the path is returned.
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    valdex::testing::TempDir dir_;
};

TEST_F(ReadUserTextFileTest, ReadsAndDecodesAFile) {
    // The mark is dropped and CR LF turned into LF; with latin-1 named the byte is read as that
    // encoding.
    EXPECT_EQ(read_user_text_file(write("a.yaml",
                                        "\xEF\xBB\xBF"
                                        "a: 1\r\n")),
              "a: 1\n");
    EXPECT_EQ(read_user_text_file(write("b.txt", "caf\xE9"), "latin-1"), "café");
    // Ten MiB is exactly the 10485760-byte limit, so this single long line is still read in full.
    const std::string long_line(10 * 1024 * 1024, 'x');
    EXPECT_EQ(read_user_text_file(write("long.txt", long_line)).size(), long_line.size());
}

TEST_F(ReadUserTextFileTest, AMissingFileIsAUserErrorAndAReadFailureHasTheSystemsErrorBelow) {
    // A path that does not exist and a directory both give only "missing file".
    EXPECT_THAT(failure_of([&] { read_user_text_file(dir_ / "none.yaml"); }),
                ElementsAre("missing file"));
    EXPECT_THAT(failure_of([&] { read_user_text_file(dir_.path()); }), ElementsAre("missing file"));
    // A regular file whose first byte can't be read, whoever runs the test.
    const std::filesystem::path unreadable = "/proc/self/mem";
    if (!std::filesystem::is_regular_file(unreadable)) GTEST_SKIP() << "no " << unreadable;
    // The file reports as regular but reading its start fails, so the chain shows "error reading
    // file" above the system's message, and that cause is an os::OsError.
    EXPECT_THAT(
        failure_of([&] { read_user_text_file(unreadable); }),
        ElementsAre("error reading file", "cannot read file '/proc/self/mem': Input/output error"));
    EXPECT_THROW_THAT(read_user_text_file(unreadable), UserError, [](const UserError& e) {
        EXPECT_THROW(std::rethrow_exception(e.cause()), os::OsError);
    });
}

// Settings files are small: a larger file is refused before it is read
// (a 100 MB one took seconds and most of a gigabyte), naming it, its size
// and the limit.
TEST_F(ReadUserTextFileTest, AFileLargerThanTheLimitIsRefusedUnread) {
    struct Case {
        std::uint64_t size;
        bool refused;
    };
    // The limit itself is accepted and one byte more is refused, so files are refused only when
    // larger than the limit.
    const Case cases[] = {
        {MAX_USER_TEXT_FILE_BYTES, false},
        {MAX_USER_TEXT_FILE_BYTES + 1, true},
        {100'000'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::filesystem::path file =
            write("big.yaml", c.refused ? "" : std::string(c.size, 'a'));
        // The large ones hold zeros, without writing them.
        if (c.refused) std::filesystem::resize_file(file, c.size);
        if (c.refused) {
            // The refusal is the whole chain, with no step around it, and names the path, the
            // exact size and the limit.
            EXPECT_THAT(
                failure_of([&] { read_user_text_file(file); }),
                ElementsAre("'" + file.string() + "' is too large: " + std::to_string(c.size) +
                            " bytes, more than the 10485760 bytes (10 MiB) a text "
                            "file of settings may have"));
        } else {
            EXPECT_EQ(read_user_text_file(file).size(), c.size);
        }
    }
}

}  // namespace
}  // namespace brix::textfile
