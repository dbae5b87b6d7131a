/*
 * Tests the JSON writer dumps and the reader loads on Value trees. The writer keeps decimals digit
 * for digit, indents four spaces by default, turns paths and date-times into strings, and refuses
 * values JSON cannot hold. The reader gives exact Decimals for reals unless doubles are asked for,
 * and keeps integers as int64. It keeps key order and lets the last of repeated keys win unless
 * told to refuse them. It refuses nesting deeper than MAX_NESTING_DEPTH and reports bad input with
 * its position.
 */
#include "brix/json/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace brix::json {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(DumpsTest, DecimalsAreWrittenWithAllTheirDigits) {
    // Each text must come back exactly as written: exponent case, sign on zero and trailing zeros
    // included, so "-0.000" is not shortened.
    for (const char* text : {"0.1", "123456789123.45678123456", "1E+2", "-0.000", "1e-7"})
        EXPECT_EQ(dumps(Value(Decimal{text})), text);
}

TEST(DumpsTest, LayoutIsIndentedByFourWithEmptyContainersInline) {
    const Value value(Map{{"a", List{1, 2.5, true, nullptr}}, {"b", Map{}}, {"c", List{}}});
    // Empty containers stay inline as {} and [].
    EXPECT_EQ(dumps(value),
              "{\n"
              "    \"a\": [\n"
              "        1,\n"
              "        2.5,\n"
              "        true,\n"
              "        null\n"
              "    ],\n"
              "    \"b\": {},\n"
              "    \"c\": []\n"
              "}");
    // With indent unset, everything goes on one line with ", " and ": " as separators.
    EXPECT_EQ(dumps(value, {.indent = std::nullopt}),
              R"({"a": [1, 2.5, true, null], "b": {}, "c": []})");
    // The newline option replaces only the line break; the four-space indent stays.
    EXPECT_EQ(dumps(Value(List{1, 2}), {.newline = "\r\n"}), "[\r\n    1,\r\n    2\r\n]");
}

TEST(DumpsTest, NonAsciiTextIsKeptOrEscapedOnRequest) {
    EXPECT_EQ(dumps(Value("café")), "\"café\"");
    EXPECT_EQ(dumps(Value("café \xF0\x9F\x98\x80"), {.ensure_ascii = true}),
              R"("caf\u00e9 \ud83d\ude00")");
    EXPECT_EQ(dumps(Value(Map{{"ключ", "\t\"\\"}}), {.indent = std::nullopt, .ensure_ascii = true}),
              R"({"\u043a\u043b\u044e\u0447": "\t\"\\"})");
}

TEST(DumpsTest, PathsAndDateTimesBecomeTextAtAnyDepth) {
    const Value value(
        Map{{std::filesystem::path("k.txt"), List{std::filesystem::path("dir/f.dll")}},
            {"t", DateTime::from_fields(2024, 3, 5, 14, 7, 9, 120000, 3600)},
            {"whole", DateTime::from_fields(2024, 3, 5, 14, 7, 9, 0, -5 * 3600)},
            {"naive", DateTime::from_fields(2024, 3, 5, 14, 7, 9)}});
    // Paths become strings, even as keys. Date-times use ISO 8601 with microseconds only when they
    // are nonzero and an offset only when one is given: 3600 seconds gives +01:00 and -5 * 3600
    // gives -05:00.
    EXPECT_EQ(dumps(value, {.indent = std::nullopt}),
              R"({"k.txt": ["dir/f.dll"], "t": "2024-03-05T14:07:09.120000+01:00", )"
              R"("whole": "2024-03-05T14:07:09-05:00", "naive": "2024-03-05T14:07:09"})");
}

// Each of these throws: a confidential value, a path given to DecimalJsonEncoder directly (which
// dumps would have converted), a list key, a NaN decimal, an infinite double and invalid UTF-8.
// Type problems give TypeError and bad values give ValueError.
TEST(DumpsTest, ValuesJsonCannotHoldAreRefused) {
    EXPECT_THAT([] { dumps(Value::confidential("secret")); },
                ThrowsMessage<TypeError>(
                    HasSubstr("Object of type Confidential is not JSON serializable")));
    EXPECT_THAT([] { DecimalJsonEncoder().encode(Value(std::filesystem::path("p"))); },
                ThrowsMessage<TypeError>(HasSubstr("Object of type Path")));
    EXPECT_THAT(
        [] {
            dumps(Value(Map{{List{}, 1}}));
        },
        ThrowsMessage<TypeError>(
            HasSubstr("keys must be str, int, float, bool or None, not list")));
    EXPECT_THAT(
        [] { dumps(Value(Decimal{"NaN"})); },
        ThrowsMessage<ValueError>(HasSubstr("Cannot write Decimal('NaN') as a JSON number")));
    EXPECT_THAT([] { dumps(Value(std::numeric_limits<double>::infinity())); },
                ThrowsMessage<ValueError>(HasSubstr("Cannot write inf as JSON")));
    EXPECT_THAT([] { dumps(Value("a\xff")); },
                ThrowsMessage<ValueError>(HasSubstr("invalid UTF-8 byte")));
}

// A real becomes a Decimal that keeps its written form, such as 2.50 or 1e5. The smallest int64
// still reads as an integer. Reals::Double gives a double instead.
TEST(LoadsTest, RealsAreExactDecimalsAndIntegersStayIntegers) {
    EXPECT_EQ(loads("0.1"), Value(Decimal{"0.1"}));
    EXPECT_EQ(loads("1"), Value(1));
    EXPECT_EQ(loads("-9223372036854775808"), Value(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(loads("[1e5, 2.50]"), Value(List{Decimal{"1e5"}, Decimal{"2.50"}}));
    EXPECT_EQ(loads("0.1", {.reals = Reals::Double}), Value(0.1));
}

TEST(LoadsTest, ObjectsKeepTheirOrderAndRoundTripWithDecimals) {
    const Value value(Map{{"z", Decimal{"123456789123.45678123456"}},
                          {"a", List{Map{{"m", nullptr}}, "é", false, -3}},
                          {"e", Map{}}});
    // Writing and reading back must give an equal tree, both indented and on one line read through
    // a stream by load, so key order and decimal digits survive.
    EXPECT_EQ(loads(dumps(value)), value);
    std::istringstream stream(dumps(value, {.indent = std::nullopt}));
    EXPECT_EQ(load(stream), value);
}

TEST(LoadsTest, DuplicateKeysKeepTheLastValueOrAreRefused) {
    // By default the later "a": 3 replaces the earlier value. Refuse applies at any depth, here
    // inside a nested object.
    EXPECT_EQ(loads(R"({"a": 1, "b": 2, "a": 3})"), Value(Map{{"a", 3}, {"b", 2}}));
    EXPECT_THAT(
        [] { loads(R"({"a": {"x": 1, "x": 2}})", {.duplicate_keys = DuplicateKeys::Refuse}); },
        ThrowsMessage<ValueError>(HasSubstr("Duplicate key 'x'")));

    // A large object: repeats of keys met before and after it grew large.
    std::string text = "{";
    Map expected;
    // Builds entries k0 to k39, each followed by ", ", so the text stays open for one more entry.
    for (int i = 0; i < 40; ++i) {
        text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        expected.set("k" + std::to_string(i), i);
    }
    // The repeated key is appended last with -1. By default its value becomes -1, and under Refuse
    // the same text fails, naming that key.
    for (const int repeated : {3, 25}) {
        const std::string key = "k" + std::to_string(repeated);
        EXPECT_EQ(loads(text + "\"" + key + "\": -1}").as_map().at(key), Value(-1)) << key;
        EXPECT_THAT(
            [&] {
                loads(text + "\"" + key + "\": -1}", {.duplicate_keys = DuplicateKeys::Refuse});
            },
            ThrowsMessage<ValueError>(HasSubstr("Duplicate key '" + key + "'")));
    }
    // Dropping the trailing ", " closes the object with no repeats, which Refuse must accept.
    text.resize(text.size() - 2);
    EXPECT_EQ(loads(text + "}", {.duplicate_keys = DuplicateKeys::Refuse}), Value(expected));
}

TEST(LoadsTest, BadInputIsRefusedWithItsPosition) {
    EXPECT_THAT(
        [] { loads("{\n  \"a\": 1,\n}"); },
        ThrowsMessage<ValueError>(HasSubstr("Invalid JSON: parse error at line 3, column 1")));
    EXPECT_THAT([] { loads(""); }, ThrowsMessage<ValueError>(HasSubstr("Invalid JSON")));
    EXPECT_THAT([] { loads("[1] x"); }, ThrowsMessage<ValueError>(HasSubstr("Invalid JSON")));
    for (const char* big : {"9223372036854775808", "123456789012345678901234567890"})
        EXPECT_THAT([&] { loads(big); }, ThrowsMessage<ValueError>(HasSubstr("out of range")))
            << big;
}

// Nesting is bounded, so that code walking the tree recursively stays within
// the stack; the bound itself is accepted, for arrays and objects alike.
TEST(LoadsTest, NestingDeeperThanTheBoundIsRefused) {
    // Puts `depth` openings around a single 1, then the matching closings; for objects each level
    // is a one-key object "k".
    const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open;
        text += "1";
        for (std::size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\":", "}"}}) {
        SCOPED_TRACE(open);
        // Exactly MAX_NESTING_DEPTH levels are accepted. One more level, or 100000, is refused
        // with the message naming 512 levels.
        EXPECT_NO_THROW(loads(nested(MAX_NESTING_DEPTH, open, close)));
        for (const std::size_t depth : {MAX_NESTING_DEPTH + 1, std::size_t{100'000}})
            EXPECT_THAT([&] { loads(nested(depth, open, close)); },
                        ThrowsMessage<ValueError>(HasSubstr("nested deeper than 512 levels")))
                << depth;
    }
}

}  // namespace
}  // namespace brix::json
