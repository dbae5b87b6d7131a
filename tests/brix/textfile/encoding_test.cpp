/*
 * Tests the encoding layer: resolving encoding names typed by users, rewriting a trailing BOM word
 * to sig, guessing an encoding from the first bytes, strict decoding into UTF-8 text, and the user
 * errors raised for bad names or bytes. The decode cases pass raw names such as "UTF-8 BOM" and
 * "windows-1250", so they also go through the name resolution and BOM rewriting checked first.
 */
#include "brix/textfile/encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/textfile/errors.h"
#include "error_chain.h"
#include "support/expect_throw.h"

namespace brix::textfile {
namespace {

using namespace std::string_literals;

// Names match regardless of case and of the choice between dash, underscore and space, and come
// back in one canonical spelling; names in neither table, including an empty one and one with a
// suffix after //, give nullopt.
TEST(EncodingTest, NamesResolveThroughOurAliasesAndTheSystemsTable) {
    const std::pair<const char*, const char*> known[] = {
        {"UTF8", "utf-8"},          {"utf_8", "utf-8"},        {"UTF-8 sig", "utf-8-sig"},
        {"utf-16", "utf-16"},       {"UTF-16LE", "utf-16-le"}, {"utf_32_be", "utf-32-be"},
        {"latin-1", "iso8859-1"},   {"Latin1", "iso8859-1"},   {"ANSI_X3.4-1968", "ascii"},
        {"windows-1250", "cp1250"}, {"CP1252", "cp1252"},      {"ISO-8859-2", "iso8859-2"},
        {"latin2", "iso8859-2"},    {"KOI8-R", "koi8-r"},
    };
    for (const auto& [name, canonical] : known) EXPECT_EQ(lookup_encoding(name), canonical) << name;
    for (const char* unknown : {"klingon", "utf8bom", "utf-8//IGNORE", "", "cp99999", " - "})
        EXPECT_EQ(lookup_encoding(unknown), std::nullopt) << unknown;
}

// Only a last word equal to bom in any case becomes sig, with the rest of the name and trailing
// spaces kept. A word boundary must come before it, so utf8bom and utf_8_bom stay, and bomb is
// another word.
TEST(EncodingTest, AFinalWordBomBecomesSig) {
    const std::pair<const char*, const char*> cases[] = {
        {"utf-8-bom", "utf-8-sig"},
        {"UTF-8 BOM", "UTF-8 sig"},
        {"utf-8 Bom  ", "utf-8 sig  "},
        {"utf8bom", "utf8bom"},
        {"bom", "sig"},
        {"utf-8-bomb", "utf-8-bomb"},
        {"bo", "bo"},
        {"utf_8_bom", "utf_8_bom"},  // "_" is a word character
    };
    for (const auto& [name, fixed] : cases) EXPECT_EQ(fixed_bom_encoding_name(name), fixed) << name;
}

// Four-byte checks run before two-byte ones and a mark before a pattern, so the four-byte
// little-endian mark wins over the two-byte mark that begins it. Patterns look for NULs beside a
// non-NUL byte that is not a line feed; two bytes with no mark or pattern, one byte or none give
// nullopt.
TEST(EncodingTest, MarksComeBeforePatternsInTheTablesOrder) {
    struct Case {
        std::string bytes;
        std::optional<std::string> encoding;
        std::string bom;
    };
    const Case cases[] = {
        {"\x00\x00\xFE\xFF"s, "utf-32-be", "\x00\x00\xFE\xFF"s},
        {"\x00\x00\x00\x61"s, "utf-32-be", ""},
        {"\xFF\xFE\x00\x00"s, "utf-32-le", "\xFF\xFE\x00\x00"s},  // even if UTF-16 with a NUL
        {"\x61\x00\x00\x00"s, "utf-32-le", ""},
        {"\xFE\xFF\x00\x61"s, "utf-16-be", "\xFE\xFF"},
        {"\x00\x61"s, "utf-16-be", ""},
        {"\xFF\xFE\x61\x00"s, "utf-16-le", "\xFF\xFE"},
        {"\x61\x00\x62\x00"s, "utf-16-le", ""},
        {"\xEF\xBB\xBF\x61", "utf-8", "\xEF\xBB\xBF"},
        {"\x0A\x00\x61\x00"s, std::nullopt, ""},  // a line feed is no X
        {"\x00\x0A"s, std::nullopt, ""},
        {"ab", std::nullopt, ""},
        {"a", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto detected = detect_encoding_and_bom(c.bytes);
        // When nothing is detected the encoding is compared as nullopt and the mark as empty, so
        // one row form covers both outcomes.
        EXPECT_EQ(detected ? std::optional(detected->encoding) : std::nullopt, c.encoding);
        EXPECT_EQ(detected ? detected->bom : "", c.bom);
    }
}

// Marks are followed only when the name asks: utf-8-sig, and utf-16 or utf-32 without an
// endianness, strip the mark and use it, while a plain or fixed-endian name decodes the mark as a
// character. Empty input gives empty text.
TEST(EncodingTest, DecodingFollowsMarksAndIsStrict) {
    struct Case {
        std::string bytes;
        std::string encoding;
        std::string text;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "a: 1",
         "UTF-8 BOM", "a: 1"},
        {"\xEF\xBB\xBF"
         "a",
         "utf-8",
         "\xEF\xBB\xBF"
         "a"},  // plain UTF-8 keeps the mark
        {"\xFF\xFE"
         "a\x00"s,
         "utf-16", "a"},
        {"\xFE\xFF\x00"
         "a"s,
         "utf-16", "a"},
        {"a\x00"s, "utf-16", "a"},  // no mark: little-endian
        {"\xFF\xFE"
         "a\x00"s,
         "utf-16-le",
         "\xEF\xBB\xBF"
         "a"},
        {"\x3D\xD8\x00\xDE"s, "utf-16-le", "\xF0\x9F\x98\x80"},
        {"\x00\x00\xFE\xFF\x00\x00\x00"
         "a"s,
         "utf-32", "a"},
        {"z\xBF\xF3\xB3\xE6", "windows-1250", "zżółć"},
        {"caf\xE9", "latin-1", "café"},
        {"", "cp1250", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_bytes(c.bytes, c.encoding), c.text) << c.encoding;
    // decode_if_utf_encoding decodes when detection finds a UTF mark or pattern and otherwise
    // returns nullopt.
    EXPECT_EQ(decode_if_utf_encoding("\xFF\xFE"
                                     "a\x00"s),
              "a");
    EXPECT_EQ(decode_if_utf_encoding("abc"), std::nullopt);
}

TEST(EncodingTest, BadBytesAndNamesGiveUserErrorsThatSayWhere) {
    struct Case {
        std::string bytes;
        std::string encoding;
        std::string message;
    };
    const Case cases[] = {
        {"a", "klingon", "unknown encoding: 'klingon'"},
        {"a", "utf8bom", "unknown encoding: 'utf8bom'"},
        {"a", "UTF-8 BOM", "missing expected BOM required by encoding 'UTF-8 BOM'"},
        {"ab\n\x98", "cp1250",
         "'cp1250' codec can't decode byte 0x98 in position 3 (line 2, column 1): invalid or "
         "undefined byte"},
        {"a\xC3", "utf-8",
         "'utf-8' codec can't decode byte 0xc3 in position 1 (line 1, column 2): unexpected end "
         "of data"},
        {"\xC3\xA4\r\n\xFF", "utf-8",
         "'utf-8' codec can't decode byte 0xff in position 4 (line 2, column 1): invalid start "
         "byte"},
        {"\xC3(", "utf-8",
         "'utf-8' codec can't decode byte 0xc3 in position 0 (line 1, column 1): invalid "
         "continuation byte"},
        {"\xFF\xFE"
         "a\x00"
         "b"s,
         "utf-16",
         "'utf-16-le' codec can't decode byte 0x62 in position 2 (line 1, column 2): truncated "
         "data"},
        {"\x00\xDC"s, "utf-16-le",
         "'utf-16-le' codec can't decode byte 0x00 in position 0 (line 1, column 1): illegal "
         "encoding"},
        {"\x00\x00\x11\x00"s, "utf-32-le",
         "'utf-32-le' codec can't decode byte 0x00 in position 0 (line 1, column 1): code point "
         "not in range(0x110000)"},
        {"x\x80", "ascii",
         "'ascii' codec can't decode byte 0x80 in position 1 (line 1, column 2): ordinal not in "
         "range(128)"},
        {"a\x82", "shift_jis",
         "'shift-jis' codec can't decode byte 0x82 in position 1 (line 1, column 2): incomplete "
         "multibyte sequence"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW_THAT(decode_bytes(c.bytes, c.encoding), UserError, [&](const UserError& e) {
            EXPECT_EQ(e.message(), c.message);
        }) << c.encoding;
    }
    // The thrown types tell an unknown name from bad bytes, both caught above as UserError; a
    // truncated input found through its mark raises rather than returning nullopt.
    EXPECT_THROW(decode_bytes("a", "klingon"), UserLookupError);
    EXPECT_THROW(decode_bytes("\xFF", "utf-8"), UserDecodeError);
    EXPECT_THROW(decode_if_utf_encoding("\xFF\xFE\x00"s), UserDecodeError);
}

TEST(EncodingTest, AsciiIsEveryByteBelow128) {
    // Any byte up to 0x7F counts, NUL included, and the empty string is ASCII.
    EXPECT_TRUE(is_ascii(""));
    EXPECT_TRUE(is_ascii(std::string("a\0\x7F", 3)));
    EXPECT_FALSE(is_ascii("a\x80"));
}

}  // namespace
}  // namespace brix::textfile
