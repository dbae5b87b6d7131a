#include "brix/yaml/parse_yaml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/expect_throw.h"
#include "support/print_value.h"

namespace brix::yaml {
namespace {

using testing::HasSubstr;

Value root_of(std::string_view text) {
    return parse_yaml(text).root;
}

TEST(ParseYamlTest, PlainScalarsAreTypedByTheCoreSchemaAndQuotedOnesStayText) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        Value expected;
    };
    const Case cases[] = {
        {"", Value()},
        {"~", Value()},
        {"null", Value()},
        {"NULL", Value()},
        {"nULL", Value("nULL")},
        {"true", Value(true)},
        {"False", Value(false)},
        {"yes", Value("yes")},  // a boolean only in YAML 1.1
        {"on", Value("on")},
        {"0", Value(0)},
        {"-17", Value(-17)},
        {"+5", Value(5)},
        {"007", Value(7)},
        {"0o17", Value(15)},
        {"0x1F", Value(31)},
        {"0xG", Value("0xG")},
        {"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
        {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
        {"1.5", Value(1.5)},
        {"1.", Value(1.0)},
        {".5", Value(0.5)},
        {"-2.5e3", Value(-2500.0)},
        {"1e999", Value(inf)},
        {"1e-999", Value(0.0)},
        {".inf", Value(inf)},
        {"-.Inf", Value(-inf)},
        {"1_000", Value("1_000")},  // no digit separators in the core schema
        {"1.2.3", Value("1.2.3")},
        {"e5", Value("e5")},
        {"2024-01-02", Value("2024-01-02")},
        {"'true'", Value("true")},
        {"\"12\"", Value("12")},
        {"''", Value("")},
        {"|\n  text\n", Value("text\n")},
        {"hello world", Value("hello world")},
    };
    for (const auto& c : cases) EXPECT_EQ(root_of(c.text), c.expected) << "text: " << c.text;
    EXPECT_TRUE(std::isnan(root_of(".NaN").as_real()));
}

TEST(ParseYamlTest, MappingsKeepDocumentOrderAndKeysAreTyped) {
    const Value root = root_of("b: 1\na: [x, 'y']\n3: three\n~: none\nnested:\n  - k: v\n");
    const Value expected(Map{{"b", 1},
                             {"a", List{"x", "y"}},
                             {3, "three"},
                             {Value(), "none"},
                             {"nested", List{Map{{"k", "v"}}}}});
    EXPECT_EQ(root, expected);
}

TEST(ParseYamlTest, EveryScalarLeafHasItsStartInCharacters) {
    const char* text =
        "name: 'x'\n"
        "empty:\n"
        "list:\n"
        "  - 1\n"
        "  - {ä: ö, k: }\n"
        "über: ü\n"
        "e: []\n";
    const ParsedYaml parsed = parse_yaml(text);
    using P = NodePath;
    const std::vector<std::pair<NodePath, Mark>> expected = {
        {P{"name"}, {0, 6}},         {P{"empty"}, {1, 6}},         {P{"list", 0}, {3, 4}},
        {P{"list", 1, "ä"}, {4, 8}}, {P{"list", 1, "k"}, {4, 14}}, {P{"über"}, {5, 6}},
    };
    EXPECT_EQ(parsed.leaf_marks, expected);

    // Without paths: the same tree and marks, in the same order.
    const ParsedYaml bare = parse_yaml(text, LeafPaths::Omitted);
    EXPECT_EQ(bare.root, parsed.root);
    ASSERT_EQ(bare.leaf_marks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(bare.leaf_marks[i].first.empty()) << i;
        EXPECT_EQ(bare.leaf_marks[i].second, expected[i].second) << i;
    }
}

TEST(ParseYamlTest, EmptyDocumentsGiveNullWithoutLeaves) {
    for (const char* text : {"", "# only a comment\n", "---\n...\n"}) {
        const ParsedYaml parsed = parse_yaml(text);
        EXPECT_TRUE(parsed.root.is_null()) << text;
        if (std::string_view(text).starts_with("---"))
            EXPECT_EQ(parsed.leaf_marks.size(), 1u);  // the document's empty scalar
        else
            EXPECT_TRUE(parsed.leaf_marks.empty()) << text;
    }
}

TEST(ParseYamlTest, JsonReadsWithPositions) {
    const ParsedYaml parsed = parse_yaml("{\n\t\"a\":1,\n\t\"b\": [true, null, \"2\", 2.5]\n}\n");
    EXPECT_EQ(parsed.root, Value(Map{{"a", 1}, {"b", List{true, Value(), "2", 2.5}}}));
    ASSERT_EQ(parsed.leaf_marks.size(), 5u);
    EXPECT_EQ(parsed.leaf_marks[0].second, (Mark{1, 5}));
    EXPECT_EQ(parsed.leaf_marks[4], (std::pair<NodePath, Mark>{{"b", 3}, {2, 24}}));
}

std::string nested_flow(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_block(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += std::string(i, ' ') + "k:\n";
    return text;
}

TEST(ParseYamlTest, NestingIsBoundedWithAClearError) {
    EXPECT_NO_THROW(parse_yaml(nested_flow(MAX_NESTING_DEPTH)));
    for (const std::string& text : {nested_flow(MAX_NESTING_DEPTH + 1), nested_flow(10'000),
                                    nested_block(MAX_NESTING_DEPTH + 2)}) {
        EXPECT_THROW_THAT(parse_yaml(text), YamlError, HasSubstr("nested deeper than 512 levels"))
            << "nesting of " << text.size() << " characters";
    }
}

TEST(ParseYamlTest, BadInputIsRefusedWithItsPosition) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a: 1\nb: 2\na: 3\n",
         "duplicate key 'a' (first defined at line 1, column 1) at line 3, column 1"},
        {"{1: x, 0x1: y}",
         "duplicate key 1 (first defined at line 1, column 2) at line 1, column 8"},
        {"a: &x 1\nb: *x\n", "anchors are not allowed (plain data only): &x at line 1, column 4"},
        {"- *x\n", "aliases are not allowed (plain data only) at line 1, column 3"},
        {"a: !!str 1\n",
         "tags are not allowed (plain data only): tag:yaml.org,2002:str at line 1, column 4"},
        {"!mytag {}\n", "tags are not allowed (plain data only): !mytag at line 1, column 1"},
        {"a: 1\n---\nb: 2\n",
         "expected a single document, but found another document at line 2, column 1"},
        {"? [a]\n: 1\n", "a mapping key must be a scalar at line 1, column 3"},
        {"n: 99999999999999999999\n",
         "integer too large for 64 bits: 99999999999999999999 at line 1, column 4"},
        {"a: b: c\n", "mapping values are not allowed in this context at line 1, column 5"},
        {"a:\n  - 1\n  b: 2\n",
         "did not find expected '-' indicator (while parsing a block collection that started at "
         "line 2, column 3) at line 3, column 3"},
        {"a: \xC3\xA4\xFF\n", "invalid leading UTF-8 octet: #xFF at line 1, column 5"},
        {std::string("a: x\0y\n", 7), "control characters are not allowed"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW_THAT(parse_yaml(c.text), YamlError, HasSubstr(c.message)) << c.text;
    }
}

TEST(ParseYamlTest, AnAliasBombStopsAtItsFirstAnchor) {
    std::string bomb =
        "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'i'; ++c) {
        bomb += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 9; ++i) bomb += std::string(i ? "," : "") + "*" + char(c - 1);
        bomb += "]\n";
    }
    EXPECT_THROW_THAT(parse_yaml(bomb), YamlError, [&](const YamlError& e) {
        EXPECT_EQ(e.mark(), (Mark{0, 3}));
        EXPECT_EQ(e.problem(), "anchors are not allowed (plain data only): &a");
    });
}

TEST(ParseYamlTest, DuplicatesAreFoundInLargeMappingsToo) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    EXPECT_EQ(parse_yaml(text).root.as_map().size(), 50u);
    text += "k7: again\n";
    EXPECT_THROW_THAT(parse_yaml(text), YamlError, [&](const YamlError& e) {
        EXPECT_EQ(e.problem(), "duplicate key 'k7' (first defined at line 8, column 1)");
        EXPECT_EQ(e.mark(), (Mark{50, 0}));
    });
}

TEST(ParseYamlTest, ALongSingleLineReads) {
    const std::string long_text(10 * 1024 * 1024, 'x');
    EXPECT_EQ(root_of("v: " + long_text + "\n"), Value(Map{{"v", long_text}}));
}

}  // namespace
}  // namespace brix::yaml
