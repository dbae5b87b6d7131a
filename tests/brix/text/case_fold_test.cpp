/*
 * Checks simple case folding against the Unicode CaseFolding data file named by
 * VALDEX_CASE_FOLDING_DATA, then the folding of UTF-8 text. Every code point up to 0x10FFFF is
 * compared, so a missing mapping and an extra one both show up.
 */
#include "brix/text/case_fold.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace brix::text {
namespace {

// Every code point folds as the Unicode data says, and none that it does
// not list changes: the generated runs hold each mapping and nothing more.
TEST(CaseFoldTest, EveryCodePointFoldsAsTheUnicodeDataSays) {
    std::ifstream data(VALDEX_CASE_FOLDING_DATA);
    ASSERT_TRUE(data) << VALDEX_CASE_FOLDING_DATA;
    std::map<char32_t, char32_t> expected;
    for (std::string line; std::getline(data, line);) {
        // A data line reads code, status and mapping separated by "; ". The status letter
        // therefore sits two characters past the first separator, and the mapping starts five past
        // it.
        const std::size_t status = line.find("; ");
        if (line.empty() || line[0] == '#' || status == std::string::npos) continue;
        const char kind = line[status + 2];
        // Simple folding uses only the C and S entries; full and Turkic entries are skipped.
        if (kind != 'C' && kind != 'S') continue;
        expected[static_cast<char32_t>(std::stoul(line.substr(0, status), nullptr, 16))] =
            static_cast<char32_t>(std::stoul(line.substr(status + 5), nullptr, 16));
    }
    // Guards against a wrong or truncated file passing with a near-empty map.
    ASSERT_GT(expected.size(), 1000u);
    std::size_t wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto it = expected.find(c);
        const char32_t want = it == expected.end() ? c : it->second;
        // Counting goes on past ten mismatches, but only the first ten are reported, which keeps
        // the output short.
        if (simple_case_fold(c) != want && ++wrong <= 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(c) << " folds to U+"
                          << static_cast<std::uint32_t>(simple_case_fold(c)) << ", not U+"
                          << static_cast<std::uint32_t>(want);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(CaseFoldTest, TextFoldsByCodePointAndKeepsBytesThatAreNoText) {
    EXPECT_EQ(simple_case_folded("Bin/\u00c4\uff21\U00010400.DLL"),
              "bin/\u00e4\uff41\U00010428.dll");
    // U+0130 has no C or S entry, so it stays as it is.
    EXPECT_EQ(simple_case_folded("\u1e9e \u00df \u0130"), "\u00df \u00df \u0130");
    // Invalid and truncated UTF-8 bytes are copied as they are, while the letters around them
    // still fold.
    EXPECT_EQ(simple_case_folded("A\xff\xc3(B\xe2\x82"), "a\xff\xc3(b\xe2\x82");
}

}  // namespace
}  // namespace brix::text
