/*
 * Checks dump_yaml_text, which writes a Value tree as YAML under YamlFormatterOptions (indent,
 * quote_keys, quote_values) and an optional CommentLookup, and checks the yaml_formatter factory.
 * The tests pin down block layout, the one-line flow layout chosen by indent 0, how each scalar
 * kind is written, when a text is quoted even with quoting off, masking of confidential values,
 * trailing comments and refusals. Every output must also read back through parse_yaml as the same
 * tree.
 */
#include "brix/yaml/yaml_formatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "brix/yaml/parse_yaml.h"
#include "support/expect_throw.h"
#include "support/print_value.h"

namespace brix::yaml {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(DumpYamlTextTest, BlockLayoutPutsDashesAtTheIndentAndContentTwoFurther) {
    // A list dash sits at the current indent and scalar content two columns further on. An item
    // that is a non-empty container gets a lone dash, and its entries start two past the dash on
    // the next line. A key's nested block is indented by indent, which is 4 by default. Empty
    // containers stay inline, and by default only values are quoted.
    EXPECT_EQ(dump_yaml_text(Map{{"name", "abc"}, {"count", 3}, {"enabled", true}}),
              "name: 'abc'\ncount: 3\nenabled: true");
    EXPECT_EQ(dump_yaml_text(Map{{"a", Map{{"b", "x"}}}}), "a:\n    b: 'x'");
    EXPECT_EQ(dump_yaml_text(Map{{"l", List{"p", "q"}}}), "l:\n    - 'p'\n    - 'q'");
    const Value nested(Map{{"l", List{Map{{"k", "v"}, {"m", List{1, List{2, 3}}}}, List{}, Map{}}},
                           {"e", Map{}},
                           {"n", Value()}});
    EXPECT_EQ(dump_yaml_text(nested),
              "l:\n"
              "    -\n"
              "      k: 'v'\n"
              "      m:\n"
              "          - 1\n"
              "          -\n"
              "            - 2\n"
              "            - 3\n"
              "    - []\n"
              "    - {}\n"
              "e: {}\n"
              "n: null");
    // With indent 2 the dash sits at column 2 and the item's key at column 4.
    EXPECT_EQ(dump_yaml_text(Map{{"l", List{Map{{"k", "v"}}}}}, {.indent = 2}),
              "l:\n  -\n    k: 'v'");
    EXPECT_EQ(dump_yaml_text(List{"a", List{"b"}}), "- 'a'\n-\n  - 'b'");
}

TEST(DumpYamlTextTest, IndentZeroWritesOneFlowLine) {
    // Even with quote_values off, 'a,b' is quoted in flow layout, where a bare comma would split
    // it.
    EXPECT_EQ(dump_yaml_text(Map{{"a", 1}, {"b", List{1, 2}}}, {.indent = 0}), "{a: 1, b: [1, 2]}");
    EXPECT_EQ(dump_yaml_text(List{Map{{"k", "a,b"}}, List{}, Map{}},
                             {.indent = 0, .quote_values = false}),
              "[{k: 'a,b'}, [], {}]");
    // The writer the factory makes keeps its options, and ends with a line break.
    EXPECT_EQ(yaml_formatter({.indent = 0, .quote_keys = true}).dumps(Map{{"a", "x"}}),
              "{'a': 'x'}\n");
}

TEST(DumpYamlTextTest, ScalarsAreWrittenByKind) {
    struct Case {
        Value value;
        std::string yaml;
    };
    // Whole floats keep .0 and large ones take an exponent. Paths and decimals are written as
    // quoted text, so 1.50 keeps its zero. A DateTime is written bare with a space separator. An
    // apostrophe is doubled, and a text with breaks, tabs or control characters switches to double
    // quotes with escapes.
    const Case cases[] = {
        {Value(), "null"},
        {Value(false), "false"},
        {Value(-42), "-42"},
        {Value(1.0), "1.0"},
        {Value(0.1), "0.1"},
        {Value(1e20), "1e+20"},
        {Value(-std::numeric_limits<double>::infinity()), "-.inf"},
        {Value(std::filesystem::path("C:\\x")), "'C:\\x'"},
        {Value(Decimal{"1.50"}), "'1.50'"},
        {Value(DateTime::from_fields(2024, 3, 5, 14, 7, 9)), "2024-03-05 14:07:09"},
        {Value("it's"), "'it''s'"},
        {Value("two\nlines\ttab \"q\" \\"), "\"two\\nlines\\ttab \\\"q\\\" \\\\\""},
        {Value("bell\x07 nel\xC2\x85 bom\xEF\xBB\xBF"), "\"bell\\x07 nel\\N bom\\uFEFF\""},
        {Value(Map{}), "{}"},
        {Value(List{}), "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump_yaml_text(c.value), c.yaml) << c.value.repr();
}

TEST(DumpYamlTextTest, TextsThatWouldReadBackAsAnotherThingAreQuotedAnyway) {
    const YamlFormatterOptions plain{.quote_keys = false, .quote_values = false};
    // With quoting off, a text stays bare only if it reads back as the same text. Words read as
    // booleans (YAML 1.1 ones too), numbers or null are quoted, as are the empty text, leading
    // indicators, ": " or " #", edge spaces and tabs. a:b and C:\x stay bare because no space
    // follows their colon.
    for (const char* text : {"abc", "hello world", "a:b", "C:\\x", "ä ö", "x-y", "50%"})
        EXPECT_EQ(dump_yaml_text(Value(text), plain), text);
    for (const char* text :
         {"true", "False", "123", "-1",   "0x1F",  "1.5",    ".inf",     ".nan", "null", "~",
          "",     "yes",   "off", "a: b", "a #b",  "x:",     "#x",       "- x",  "-",    "?",
          ":",    "[x]",   "{x}", "*a",   "&a",    "!t",     "|",        ">",    "%d",   "@x",
          "`x`",  "\"q\"", "...", "---",  " lead", "trail ", "tab\there"})
        EXPECT_EQ(dump_yaml_text(Value(text), plain), "'" + std::string(text) + "'") << text;
    // Keys follow the same rule: the text key true is quoted, while the integer and null keys are
    // written bare.
    EXPECT_EQ(dump_yaml_text(Map{{"true", "x"}, {"k", "v"}, {1, 2}, {Value(), 3}}, plain),
              "'true': x\nk: v\n1: 2\nnull: 3");
    EXPECT_EQ(dump_yaml_text(Map{{"k", "v"}}, {.quote_keys = true}), "'k': 'v'");
}

TEST(DumpYamlTextTest, ConfidentialValuesAreMasked) {
    const Value value(
        Map{{"user", "joe"},
            {"password", Value::confidential("s3cret")},
            {"db", Value::confidential(Map{{"pw", "s3cret"}}, Confidential::Kind::Mapping)}});
    // Every layout and quoting option masks the secret, and a confidential mapping is written as
    // the quoted text '{********}' rather than as its entries.
    for (const YamlFormatterOptions& options :
         {YamlFormatterOptions{}, YamlFormatterOptions{.quote_values = false},
          YamlFormatterOptions{.indent = 0}}) {
        const std::string yaml = dump_yaml_text(value, options);
        EXPECT_THAT(yaml, Not(HasSubstr("s3cret")));
        EXPECT_THAT(yaml, HasSubstr("password: '********'"));
        EXPECT_THAT(yaml, HasSubstr("db: '{********}'"));
    }
}

TEST(DumpYamlTextTest, CommentsFollowTheirNodes) {
    const std::map<std::string, std::string> by_path = {
        {"['a']", "from a.yaml:1:4"},
        {"['l']", "list"},
        {"['l', 0]", "first\nline"},
        {"['l', 1]", "second"},
    };
    const CommentLookup lookup = [&](const NodePath& path) -> std::optional<std::string> {
        // The lookup finds paths by the repr of the path as a list. A comment follows its node's
        // line after two spaces. For a container it follows the key or dash that opens it, and a
        // line break inside a comment becomes a space.
        auto found = by_path.find(Value(List(path.begin(), path.end())).repr());
        if (found == by_path.end()) return std::nullopt;
        return found->second;
    };
    EXPECT_EQ(dump_yaml_text(Map{{"a", 1}, {"l", List{"x", List{1}}}}, {}, lookup),
              "a: 1  # from a.yaml:1:4\n"
              "l:  # list\n"
              "    - 'x'  # first line\n"
              "    -  # second\n"
              "      - 1");
}

TEST(DumpYamlTextTest, WhatHasNoYamlFormIsRefused) {
    Map with_list_key;
    // A map keyed by a list is refused with a RepresenterError that names the key; a negative
    // indent raises ValueError.
    with_list_key.set(List{1}, "v");
    EXPECT_THROW_THAT(dump_yaml_text(with_list_key), RepresenterError,
                      "Cannot represent list object: [1]");
    EXPECT_THROW(dump_yaml_text(Value(1), {.indent = -1}), ValueError);
}

TEST(DumpYamlTextTest, WhatIsWrittenReadsBackTheSame) {
    // Every tree is written under every option set and must parse back equal. This holds the
    // quoting rules to texts such as yes, 0o7, a control byte and a text key "1" beside the
    // integer key 1.
    const Value trees[] = {
        Value(Map{{"name", "abc"}, {"count", 3}, {"ratio", 0.25}, {"on", true}, {"none", Value()}}),
        Value(Map{
            {"texts", List{"true", "123", "null", "", "~", "1.5", "a: b", "#c", "- d", "x:", "'q'",
                           "two\nlines", " pad ", "tab\t", "ü", "\x01", "yes", "0o7"}}}),
        Value(Map{{"", "empty key"},
                  {"1", "text key"},
                  {1, "int key"},
                  {Value(), "null key"},
                  {"a b", Map{{"c", List{List{1, 2}, Map{{"d", List{}}}, Map{}}}}}}),
        Value(List{Map{{"k", -7}}, List{List{"deep"}}, 1e-7, -0.5, 1e300}),
        Value("top-level text"),
        Value(12),
        Value(Map{}),
    };
    const YamlFormatterOptions options[] = {{},
                                            {.indent = 2},
                                            {.indent = 0},
                                            {.quote_keys = true, .quote_values = false},
                                            {.indent = 0, .quote_values = false}};
    for (const auto& tree : trees) {
        for (const auto& option : options) {
            const std::string yaml = dump_yaml_text(tree, option);
            EXPECT_EQ(parse_yaml(yaml).root, tree) << yaml;
        }
    }
}

}  // namespace
}  // namespace brix::yaml
