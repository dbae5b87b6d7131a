/*
 * Tests finding which line-end conventions a text uses, reducing a set of them to one convention
 * or an error, and how NewlineType members print and order.
 */
#include "brix/textfile/newline.h"

#include <gtest/gtest.h>

#include "brix/textfile/errors.h"
#include "support/expect_throw.h"

namespace brix::textfile {
namespace {

using enum NewlineType;

// Each line end is judged with its neighbours: CR then LF is Windows, LF with no CR on either side
// is Unix, CR with no LF on either side is Mac. In CR LF, LF, CR, CR the pair is Windows, the LF
// and CR that touch count as nothing, and the final CR is Mac.
TEST(NewlineTest, PatternsLookAtTheNeighbours) {
    const std::pair<std::string, std::set<NewlineType>> cases[] = {
        {"", {}},
        {"a", {}},
        {"a\nb\n", {Unix}},
        {"a\r\nb\r\n", {Windows}},
        {"a\rb\r", {Mac}},
        {"a\n\rb", {}},  // LF CR is none of them
        {"a\r\n\rb", {Windows}},
        {"a\r\nb\n", {Unix, Windows}},
        {"\r\n\n\r\r", {Mac, Windows}},
        {"a\r\nb\nc\rd", {Mac, Unix, Windows}},
    };
    for (const auto& [text, types] : cases) EXPECT_EQ(detect_newline_types(text), types) << text;
}

TEST(NewlineTest, OneConventionOrNoneElseAnError) {
    // No line ends at all give Universal.
    EXPECT_EQ(unique_newline_type({}), Universal);
    EXPECT_EQ(unique_newline_type({Mac}), Mac);
    EXPECT_EQ(detect_newline("a\r\nb"), "\r\n");
    EXPECT_EQ(detect_newline("ab"), std::nullopt);
    // Several types raise UnambiguousNewlines naming them in Mac, Unix, Windows order however the
    // set was written, joined with a final "and", and with "in" and the file name when one is
    // given.
    const std::tuple<std::set<NewlineType>, std::optional<std::string_view>, std::string>
        failures[] = {
            {{Windows, Unix}, std::nullopt, "Unambiguous newlines: Unix (LF) and Windows (CR-LF)"},
            {{Unix, Mac, Windows},
             std::nullopt,
             "Unambiguous newlines: Mac (CR), Unix (LF) and Windows (CR-LF)"},
            {{Unix, Mac}, "cfg.yaml", "Unambiguous newlines in cfg.yaml: Mac (CR) and Unix (LF)"},
        };
    for (const auto& [types, filename, message] : failures) {
        EXPECT_THROW_THAT(unique_newline_type(types, filename), UnambiguousNewlines,
                          [&](const UnambiguousNewlines& e) { EXPECT_EQ(e.message(), message); })
            << message;
    }
}

TEST(NewlineTest, MembersShowTheirNamesAndOrderByThem) {
    EXPECT_EQ(to_string(Windows), "Windows (CR-LF)");
    EXPECT_EQ(to_string(Universal), "Universal");
    EXPECT_EQ(repr(Mac), "NewlineType.Mac");
    EXPECT_EQ(newline_text(Universal), std::nullopt);
    // This order is why the messages above list Mac, Unix, Windows.
    EXPECT_TRUE(Mac < Universal && Universal < Unix && Unix < Windows);
}

}  // namespace
}  // namespace brix::textfile
