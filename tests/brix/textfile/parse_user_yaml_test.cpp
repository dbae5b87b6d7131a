/*
 * Tests parse_user_yaml, which turns YAML text into a Value tree plus marks for its leaves, and
 * reports each failure as a "while parsing YAML" error whose cause is a UserValueError.
 */
#include "brix/textfile/parse_user_yaml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "error_chain.h"
#include "support/expect_throw.h"

namespace brix::textfile {
namespace {

using testing::ElementsAre;

TEST(ParseUserYamlTest, GivesTheTreeWithPositions) {
    const auto parsed = parse_user_yaml("a: 1\nb: [x]\n", "cfg.yaml");
    EXPECT_EQ(parsed.root, Value(Map{{"a", 1}, {"b", List{"x"}}}));
    // One mark for each scalar value, 1 and x.
    EXPECT_EQ(parsed.leaf_marks.size(), 2u);
    // Empty text gives a null root rather than an error.
    EXPECT_TRUE(parse_user_yaml("").root.is_null());
}

TEST(ParseUserYamlTest, ReaderFailuresBecomeUserValueErrorsInsideParsingYaml) {
    // With a file name the position leads as file, line and column, all one-based; without one it
    // is appended as "at line, column". The bracket row opens 10,000 levels, so the 513th bracket,
    // at column 513, is the first past the limit of 512.
    const std::pair<std::string, std::string> cases[] = {
        {"a: 1\na: 2\n", "cfg.yaml:2:1: duplicate key 'a' (first defined at line 1, column 1)"},
        {"a: &x [1]\nb: *y\n", "cfg.yaml:2:4: undefined alias *y"},
        {"a: !!binary x\n",
         "cfg.yaml:1:4: application tags are not allowed (plain data only): !!binary"},
        {std::string(10'000, '[') + std::string(10'000, ']'),
         "cfg.yaml:1:513: collections nested deeper than 512 levels"},
        {"a: [1\n",
         "cfg.yaml:2:1: did not find expected ',' or ']' (while parsing a flow "
         "sequence that started at line 1, column 4)"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_THAT(failure_of([&] { parse_user_yaml(text, "cfg.yaml"); }),
                    ElementsAre("while parsing YAML", message));
    EXPECT_THAT(failure_of([] { parse_user_yaml("a: b: c"); }),
                ElementsAre("while parsing YAML",
                            "mapping values are not allowed in this context at line 1, column 5"));
    EXPECT_THROW_THAT(parse_user_yaml("- a\nb: 1\n"), UserError, [&](const UserError& e) {
        EXPECT_THROW(std::rethrow_exception(e.cause()), UserValueError);
    });
}

}  // namespace
}  // namespace brix::textfile
