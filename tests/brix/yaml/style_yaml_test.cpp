/*
 * Checks style_yaml, which colours YAML text token by token without changing a character. The
 * first test builds each expected text from painted tokens. The second strips the colours again
 * with strip_ansi and requires the input back, both for dump_yaml_text output in block and flow
 * layout and for malformed text.
 */
#include "brix/yaml/style_yaml.h"

#include <gtest/gtest.h>

#include "brix/text/colored.h"
#include "brix/text/strip_ansi.h"
#include "brix/value/value.h"
#include "brix/yaml/yaml_formatter.h"

namespace brix::yaml {
namespace {

using text::Color;
using text::colored_text;

// A function that paints a token in `color`.
auto paint(Color color) {
    // Each painter captures its colour, so every token of one kind is painted alike across the
    // cases.
    return [color](std::string_view token) { return colored_text(color, token); };
}
const auto key = paint(Color::Blue);
const auto str = paint(Color::Green);
const auto num = paint(Color::Cyan);
const auto constant = paint(Color::Magenta);
const auto comment = paint(Color::DarkGray);
const auto ind = paint(Color::White);
const auto tag = paint(Color::DarkCyan);

TEST(StyleYamlTest, EachKindOfTokenHasItsColour) {
    struct Case {
        std::string yaml;
        std::string styled;
    };
    const Case cases[] = {
        {"name: 'abc'  # from a.yaml:1:7",
         key("name") + ind(":") + " " + str("'abc'") + "  " + comment("# from a.yaml:1:7")},
        {"    - 12\n    - true",
         "    " + ind("-") + " " + num("12") + "\n    " + ind("-") + " " + constant("true")},
        {"'quoted key': a b c", key("'quoted key'") + ind(":") + " " + str("a b c")},
        {"url: http://x#y", key("url") + ind(":") + " " + str("http://x#y")},
        {"{a: 1, b: [x, null]}", ind("{") + key("a") + ind(":") + " " + num("1") + ind(",") + " " +
                                     key("b") + ind(":") + " " + ind("[") + str("x") + ind(",") +
                                     " " + constant("null") + ind("]") + ind("}")},
        {"---\nk: &a !t v", ind("---") + "\n" + key("k") + ind(":") + " " + tag("&a") + " " +
                                tag("!t") + " " + str("v")},
        {"t: |-\n  line 1\n\n  3: x\nn: ~", key("t") + ind(":") + " " + ind("|-") + "\n  " +
                                                str("line 1") + "\n\n  " + str("3: x") + "\n" +
                                                key("n") + ind(":") + " " + constant("~")},
        {"q: \"a\n  b\" \nnext: .5  \n\n", key("q") + ind(":") + " " + str("\"a") + "\n" +
                                               str("  b\"") + " \n" + key("next") + ind(":") + " " +
                                               num(".5")},
    };
    for (const auto& c : cases) EXPECT_EQ(style_yaml(c.yaml), c.styled) << c.yaml;
}

TEST(StyleYamlTest, ColouringChangesNothingButColours) {
    const Value tree(Map{{"name", "it's"},
                         {"list", List{1, 2.5, Value(), List{"x"}, Map{{"k", "a: b"}}}},
                         {"multi", "two\nlines \"q\""},
                         {"flow", List{}}});
    // Indent 4 gives block layout and indent 0 the one-line flow layout.
    for (int indent : {4, 0}) {
        const std::string yaml = dump_yaml_text(tree, {.indent = indent});
        EXPECT_EQ(text::strip_ansi(style_yaml(yaml)), yaml);
    }
    // Unbalanced brackets, unterminated quotes, stray indicators and invalid or control bytes must
    // also come back unchanged.
    for (std::string_view odd :
         {"]]: :\"unterminated", "{[}]", "- - -", ": :", "'", "a: |\n  x", "#", "\xFF\xFE: \x01"})
        EXPECT_EQ(text::strip_ansi(style_yaml(odd)), odd);
}

}  // namespace
}  // namespace brix::yaml
