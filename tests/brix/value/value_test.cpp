/*
 * Checks brix's Value through its text forms (str, repr, and pretty, which breaks only what
 * exceeds a width), its insertion-ordered Map, the error an accessor gives on a kind mismatch, and
 * DateTime's ISO parsing. The deep-tree test builds its values with the loop in nested(), so only
 * Value's own rendering and destruction face a depth no recursive walk could survive.
 */
#include "brix/value/value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/expect_throw.h"

namespace brix {
namespace {

using ::testing::HasSubstr;

TEST(ValueTest, TextAndDebugForms) {
    struct Case {
        Value value;
        std::string str;
        std::string repr;
    };
    // Inside a list or map, elements appear in repr form even under str(), so a nested secret
    // shows as ConfidentialStr. repr() uses double quotes for a text that holds a single quote,
    // and otherwise single quotes with newlines, backslashes and control bytes escaped.
    const Case cases[] = {
        {Value(), "None", "None"},
        {Value(true), "True", "True"},
        {Value(42), "42", "42"},
        {Value(1.5), "1.5", "1.5"},
        {Value(2.0), "2.0", "2.0"},
        {Value(Decimal{"1.10"}), "1.10", "Decimal('1.10')"},
        {Value("it's"), "it's", "\"it's\""},
        {Value("a\nb\\"), "a\nb\\", "'a\\nb\\\\'"},
        {Value("\x01"), "\x01", "'\\x01'"},
        {Value(List{1, "x"}), "[1, 'x']", "[1, 'x']"},
        {Value(Map{{"a", 1}, {2, Value()}}), "{'a': 1, 2: None}", "{'a': 1, 2: None}"},
        // Every rendering of a secret is masked, so no log argument can leak one.
        {Value::confidential("secret"), "********", "ConfidentialStr('********')"},
        {Value::confidential(std::filesystem::path("/k"), Confidential::Kind::Path), "********",
         "ConfidentialPath('********')"},
        {Value::confidential(Map{{"pw", "x"}}, Confidential::Kind::Mapping), "{********}",
         "{********}"},
        {Value(List{Value::confidential("secret")}), "[ConfidentialStr('********')]",
         "[ConfidentialStr('********')]"},
        {Value::confidential_shown_as("user ann:x", "user ann:********"), "user ann:********",
         "'user ann:********'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.str(), c.str) << c.repr;
        EXPECT_EQ(c.value.repr(), c.repr);
    }
}

// set() on a key already present replaces the value in the key's first position, so 'b' stays
// ahead of 'a' and holds 3; at() throws std::out_of_range for a missing key.
TEST(ValueTest, MapKeepsInsertionOrderAndReplacesInPlace) {
    Map m;
    m.set("b", 1);
    m.set("a", 2);
    m.set("b", 3);
    EXPECT_EQ(Value(m).repr(), "{'b': 3, 'a': 2}");
    EXPECT_TRUE(m.erase("b"));
    EXPECT_EQ(Value(m).repr(), "{'a': 2}");
    EXPECT_THROW(m.at("zz"), std::out_of_range);
}

TEST(ValueTest, AccessorMismatchNamesBothTypes) {
    EXPECT_THROW_THAT(Value(5).as_text(), std::logic_error, "expected str but got int 5");
}

TEST(ValueTest, PrettyBreaksOnlyWhatDoesNotFit) {
    const Value v(Map{{"name", "valdex"}, {"items", List{1, 2, 3}}});
    // The one-line map is 38 characters, too wide for 30. At 30 each entry line fits, the longest
    // being "    'items': [1, 2, 3]" at 22 characters; at 20 that line no longer fits, so the list
    // breaks too while scalars stay whole.
    EXPECT_EQ(v.pretty(80), "{'name': 'valdex', 'items': [1, 2, 3]}");
    EXPECT_EQ(v.pretty(30), "{\n    'name': 'valdex',\n    'items': [1, 2, 3]\n}");
    EXPECT_EQ(
        v.pretty(20),
        "{\n    'name': 'valdex',\n    'items': [\n        1,\n        2,\n        3\n    ]\n}");
    // An empty map has nothing to break, so it stays "{}" even at width 1.
    EXPECT_EQ(Value(Map{}).pretty(1), "{}");
    EXPECT_EQ(Value(List{"x"}).pretty(80, true), "[\x1b[32m'x'\x1b[0m]");
}

// Lists and maps nested `depth` levels deep, built without recursion: a
// list holding a one-entry map holding a list and so on, a text at the bottom.
Value nested(std::size_t depth) {
    Value v("end");
    for (std::size_t level = 0; level < depth; ++level) {
        // Even levels wrap the value in a list and odd levels in a map under "k", so the outermost
        // container is a list when depth is odd and a map when it is even.
        if (level % 2 == 0) {
            List list;
            list.push_back(std::move(v));
            v = Value(std::move(list));
        } else {
            Map map;
            map.append_new("k", std::move(v));
            v = Value(std::move(map));
        }
    }
    return v;
}

// Far deeper than any call stack could follow: text forms and destruction
// must not recurse.
TEST(ValueTest, DeepTreesAreShownAndDestroyedWithoutRecursion) {
    constexpr std::size_t DEPTH = 200'000;
    // Levels run from the outermost inwards, so close, built in the same order, is reversed to put
    // the innermost closer first. With DEPTH 2, open is "{'k': [" and close "}]" becomes "]}",
    // giving "{'k': ['end']}".
    const std::string expected = [&] {
        std::string open, close;
        for (std::size_t level = DEPTH; level-- > 0;) {
            open += level % 2 == 0 ? "[" : "{'k': ";
            close += level % 2 == 0 ? "]" : "}";
        }
        std::reverse(close.begin(), close.end());
        return open + "'end'" + close;
    }();
    {
        // The braces scope deep so it is destroyed before the next tree is built; that destruction
        // is part of what the test checks.
        const Value deep = nested(DEPTH);
        EXPECT_EQ(deep.repr(), expected);
        EXPECT_EQ(deep.str(), expected);
        EXPECT_EQ(deep.pretty(expected.size()), expected);  // fits on one line
    }
    // Broken over lines, each level indented by four more (a shallower tree:
    // the indentation grows with the square of the depth).
    const Value broken = nested(500);
    const std::string pretty = broken.pretty(40);
    // At width 40, 'end' at its 2000-space indent cannot fit, so all 500 containers break, each
    // adding one line break after its opener and one before its closer.
    EXPECT_EQ(std::count(pretty.begin(), pretty.end(), '\n'), 2 * 500);
    EXPECT_THAT(pretty, HasSubstr("\n" + std::string(4 * 500, ' ') + "'end'\n"));
}

TEST(ValueTest, PrettyFormOfNestedValuesWithKeysAndHighlighting) {
    const Value v(Map{{"list", List{List{}, Map{{"a", List{1, 2}}}}}, {"n", Value()}});
    // The 'list' entry line is 31 characters before its comma, so width 31 keeps it whole and 30
    // breaks it; at 20 the inner map and its 'a' entry break as well, down to the numbers.
    EXPECT_EQ(v.pretty(31), "{\n    'list': [[], {'a': [1, 2]}],\n    'n': None\n}");
    EXPECT_EQ(v.pretty(30),
              "{\n    'list': [\n        [],\n        {'a': [1, 2]}\n    ],\n    'n': None\n}");
    EXPECT_EQ(v.pretty(20),
              "{\n    'list': [\n        [],\n        {\n            'a': [\n"
              "                1,\n                2\n            ]\n        }\n"
              "    ],\n    'n': None\n}");
    EXPECT_EQ(Value(Map{{"k", List{1}}}).pretty(80, true),
              "{\x1b[32m'k'\x1b[0m: [\x1b[1;36m1\x1b[0m]}");
}

TEST(DateTimeTest, IsoRoundTripAndInstants) {
    // Each accepted text must come back unchanged from isoformat(). from_utc_us() with 7200
    // seconds shows the same instant at +02:00. The rejected texts include a leap day in 2023,
    // month 13, hour 25 and a sign with no offset after it.
    const char* texts[] = {"2024-01-01T00:00:00", "2024-07-01T12:30:05.000123+02:00",
                           "1969-12-31T23:59:59.999999-05:30", "2000-02-29T00:00:00+00:00"};
    for (const char* t : texts) {
        auto dt = DateTime::parse_iso(t);
        ASSERT_TRUE(dt) << t;
        EXPECT_EQ(dt->isoformat(), t);
    }
    const auto a = DateTime::parse_iso("2024-07-01T12:00:00+02:00");
    const auto b = DateTime::parse_iso("2024-07-01T10:00:00Z");
    EXPECT_EQ(a->utc_us(), b->utc_us());
    EXPECT_EQ(DateTime::from_utc_us(b->utc_us(), 7200).isoformat(), "2024-07-01T12:00:00+02:00");
    for (const char* bad :
         {"2023-02-29T00:00:00", "2024-13-01", "2024-01-01T25:00", "x", "2024-01-01T00:00:00+"})
        EXPECT_FALSE(DateTime::parse_iso(bad)) << bad;
}

}  // namespace
}  // namespace brix
