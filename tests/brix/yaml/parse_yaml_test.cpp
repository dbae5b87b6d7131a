/*
 * Checks parse_yaml, which reads a single YAML document into a Value tree plus leaf_marks: one
 * (NodePath, Mark) pair per scalar leaf in document order, each Mark a zero-based line and a
 * column counted in characters. The tests cover core-schema typing, explicit tags, aliases (which
 * copy a node together with its leaves' marks), merge keys, bounds on nesting and on alias
 * expansion, and YamlError, whose messages end with a one-based position while mark() stays
 * zero-based. root_of keeps only the tree.
 */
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
    // Plain scalars follow the core schema. Null and booleans are recognised only in lowercase,
    // capitalised or all-caps spellings, so nULL and the YAML 1.1 words stay text. Integers may be
    // decimal, 0o octal or 0x hex, and 007 reads as 7. The int64 extremes read exactly. Floats
    // that overflow become infinity and those that underflow become zero. Untagged quoted and
    // block scalars stay text.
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
    // NaN is checked with isnan on as_real() rather than by equality, because a NaN double never
    // equals itself.
    EXPECT_TRUE(std::isnan(root_of(".NaN").as_real()));
}

TEST(ParseYamlTest, MappingsKeepDocumentOrderAndKeysAreTyped) {
    // Keys are typed like values, so 3 is an integer key and ~ is a null key; entries keep their
    // document order.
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
    // Only scalars are leaves, so keys and the empty list under e have no entry. Columns count
    // characters: the value ü after "über: " sits at column 6 although ü takes two bytes in UTF-8.
    // An empty value is marked where it would start: column 6 at the end of "empty:", and column
    // 14 on the closing brace for k.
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
    // A comment alone or an empty text gives a null root and no leaves at all.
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
    // Line i is indented by i spaces, so each key is the only key of a mapping that is the
    // previous key's value, and the last key's value is empty.
    for (std::size_t i = 0; i < depth; ++i) text += std::string(i, ' ') + "k:\n";
    return text;
}

TEST(ParseYamlTest, NestingIsBoundedWithAClearError) {
    // MAX_NESTING_DEPTH flow levels still read; one more level fails, and 10,000 levels fail with
    // the same message.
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
        {"- *x\n", "undefined alias *x at line 1, column 3"},
        {"a: &a [*a]\n", "undefined alias *a at line 1, column 8"},  // no node holds itself
        {"!mytag {}\n",
         "application tags are not allowed (plain data only): !mytag at line 1, column 1"},
        {"a: !!binary aGk=\n",
         "application tags are not allowed (plain data only): !!binary at line 1, column 4"},
        {"a: !!int abc\n", "'abc' is not a valid !!int at line 1, column 4"},
        {"a: !!bool yes\n", "'yes' is not a valid !!bool at line 1, column 4"},
        {"a: !!map [1]\n", "tag !!map does not fit a sequence at line 1, column 4"},
        {"a: !!seq x\n", "tag !!seq does not fit a scalar at line 1, column 4"},
        {"k: &k [1]\n*k : 2\n", "a mapping key must be a scalar at line 2, column 1"},
        {"a:\n  <<: 5\n",
         "a merge key '<<' takes a mapping or a sequence of mappings at line 2, column 3"},
        {"a:\n  <<: [{x: 1}, 2]\n",
         "a merge key '<<' takes a mapping or a sequence of mappings at line 2, column 3"},
        {"a:\n  <<: {x: 1}\n  <<: {y: 2}\n",
         "duplicate merge key '<<' (first defined at line 2, column 3) at line 3, column 3"},
        {"a:\n  <<: {x: 1}\n  x: 2\n  x: 3\n",
         "duplicate key 'x' (first defined at line 3, column 3) at line 4, column 3"},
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

TEST(ParseYamlTest, CoreTagsTypeAScalarWhateverItsStyle) {
    struct Case {
        std::string text;
        Value expected;
    };
    // A tag decides the type whatever the quoting: !!int '7' gives 7, and !!float takes an integer
    // too wide for int64 as 1e20. The non-specific tag ! makes a scalar text but leaves a mapping
    // a mapping. Keys can be tagged as well.
    const Case cases[] = {
        {"!!str 1", Value("1")},
        {"!!str null", Value("null")},
        {"! 12", Value("12")},  // the non-specific tag: text
        {"!!int '7'", Value(7)},
        {"!!int 0x1F", Value(31)},
        {"!!float 1", Value(1.0)},
        {"!!float \"2.5\"", Value(2.5)},
        {"!!float 99999999999999999999", Value(1e20)},
        {"!!bool 'true'", Value(true)},
        {"!!null ''", Value()},
        {"!!seq [a]", Value(List{"a"})},
        {"!!map {a: 1}", Value(Map{{"a", 1}})},
        {"! {a: 1}", Value(Map{{"a", 1}})},
        {"{!!str 1: !!str 2}", Value(Map{{"1", "2"}})},
    };
    for (const auto& c : cases) EXPECT_EQ(root_of(c.text), c.expected) << "text: " << c.text;
}

TEST(ParseYamlTest, AnAliasCopiesItsNodeAndTheMarksOfItsLeaves) {
    const char* text =
        "base: &b\n"
        "  x: 1\n"
        "  y: [2, 3]\n"
        "copy: *b\n"
        "s: &s text\n"
        "t: *s\n"
        "? &k key\n"
        ": *k\n"
        "e: &e []\n"
        "f: *e\n";
    const ParsedYaml parsed = parse_yaml(text);
    const Value base(Map{{"x", 1}, {"y", List{2, 3}}});
    EXPECT_EQ(parsed.root, Value(Map{{"base", base},
                                     {"copy", base},
                                     {"s", "text"},
                                     {"t", "text"},
                                     {"key", "key"},
                                     {"e", List{}},
                                     {"f", List{}}}));
    using P = NodePath;
    const std::vector<std::pair<NodePath, Mark>> expected = {
        {P{"base", "x"}, {1, 5}},
        {P{"base", "y", 0}, {2, 6}},
        {P{"base", "y", 1}, {2, 9}},
        {P{"copy", "x"}, {1, 5}},
        {P{"copy", "y", 0}, {2, 6}},
        {P{"copy", "y", 1}, {2, 9}},
        {P{"s"}, {4, 3}},
        {P{"t"}, {4, 3}},
        {P{"key"}, {6, 2}},  // the key's own place
    };
    EXPECT_EQ(parsed.leaf_marks, expected);
}

TEST(ParseYamlTest, AMergeKeyBringsTheEntriesTheMappingLacksWhereItStands) {
    const char* text =
        "d: &d {level: INFO, handlers: [console]}\n"
        "e: &e {level: DEBUG, color: true}\n"
        "one:\n"
        "  name: a\n"
        "  <<: *d\n"
        "  level: WARNING\n"
        "two:\n"
        "  <<: [*e, *d]\n"
        "'<<': quoted keys are plain keys\n";
    const ParsedYaml parsed = parse_yaml(text);
    EXPECT_EQ(
        parsed.root,
        Value(Map{{"d", Map{{"level", "INFO"}, {"handlers", List{"console"}}}},
                  {"e", Map{{"level", "DEBUG"}, {"color", true}}},
                  {"one", Map{{"name", "a"}, {"handlers", List{"console"}}, {"level", "WARNING"}}},
                  {"two", Map{{"level", "DEBUG"}, {"color", true}, {"handlers", List{"console"}}}},
                  {"<<", "quoted keys are plain keys"}}));
    using P = NodePath;
    const std::vector<std::pair<NodePath, Mark>> expected = {
        {P{"d", "level"}, {0, 14}},
        {P{"d", "handlers", 0}, {0, 31}},
        {P{"e", "level"}, {1, 14}},
        {P{"e", "color"}, {1, 28}},
        {P{"one", "name"}, {3, 8}},
        {P{"one", "handlers", 0}, {0, 31}},
        {P{"one", "level"}, {5, 9}},
        {P{"two", "level"}, {1, 14}},
        {P{"two", "color"}, {1, 28}},
        {P{"two", "handlers", 0}, {0, 31}},
        {P{"<<"}, {8, 6}},
    };
    EXPECT_EQ(parsed.leaf_marks, expected);
}

// A list of `count` anchored scalars, then lines aliasing it.
std::string list_and_aliases(std::size_t count, std::size_t aliases) {
    std::string text = "a: &a [";
    for (std::size_t i = 0; i < count; ++i) text += i ? ",x" : "x";
    text += "]\n";
    for (std::size_t i = 0; i < aliases; ++i) text += "b" + std::to_string(i) + ": *a\n";
    return text;
}

TEST(ParseYamlTest, WhatAliasesCopyIsBounded) {
    // The "billion laughs": each line nine aliases of the one before.
    std::string bomb =
        "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'i'; ++c) {
        bomb += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 9; ++i) bomb += std::string(i ? "," : "") + "*" + char(c - 1);
        bomb += "]\n";
    }
    EXPECT_THROW_THAT(parse_yaml(bomb), YamlError, [&](const YamlError& e) {
        EXPECT_THAT(e.problem(), testing::StartsWith("aliases expand the document past "));
        EXPECT_EQ(e.mark().line, 3u);  // the fourth line copies a thousand nodes
    });
    // A long list copied many times: within a hundred times the text, but
    // past the bound on all copies.
    EXPECT_THROW_THAT(parse_yaml(list_and_aliases(20'000, 60)), YamlError, [&](const YamlError& e) {
        EXPECT_EQ(e.problem(), "aliases expand the document past 1000000 nodes");
        EXPECT_EQ(e.mark(), (Mark{50, 5}));  // the alias that copies one too many
    });
    // Ordinary use of aliases is far from either bound.
    EXPECT_EQ(parse_yaml(list_and_aliases(100, 50)).root.as_map().size(), 51u);
}

TEST(ParseYamlTest, AnAliasCannotNestPastTheBound) {
    // Half is MAX_NESTING_DEPTH / 2 + 1 levels, so the anchored list reads and so does a bare copy
    // of it. Copied inside another half, the levels add up past the bound, so depth is counted
    // where the copy lands.
    const std::size_t half = MAX_NESTING_DEPTH / 2 + 1;
    const std::string deep = std::string(half, '[') + std::string(half, ']');
    EXPECT_NO_THROW(parse_yaml("a: &a " + deep + "\nb: *a\n"));
    EXPECT_THROW_THAT(parse_yaml("a: &a " + deep + "\nb: " + std::string(half, '[') + "*a" +
                                 std::string(half, ']') + "\n"),
                      YamlError, HasSubstr("nested deeper than 512 levels"));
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
    // A 10 MiB plain scalar on a single line must read back whole.
    const std::string long_text(10 * 1024 * 1024, 'x');
    EXPECT_EQ(root_of("v: " + long_text + "\n"), Value(Map{{"v", long_text}}));
}

}  // namespace
}  // namespace brix::yaml
