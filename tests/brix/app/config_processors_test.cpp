/*
 * Tests the processors that process_dict runs over a configuration tree. They cover placeholder
 * substitution in text values; building, trimming and checking the map from leaf paths to their
 * configuration sources; slicing one branch out; merging one ConfigDict into another; and listing
 * the source of each leaf as a comment. A ConfigDict pairs a map tree with a shared CfgSrcDict
 * keyed by paths of map keys and list indexes. Only leaves, scalars and nulls, have entries, never
 * containers. S and T are two sources, told apart in the expected maps and named in source
 * comments.
 */
#include "brix/app/config_processors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/logging/capture.h"
#include "brix/logging/levels.h"
#include "support/expect_throw.h"

namespace brix::app {
namespace {

using brix::List;
using brix::Map;
using brix::Value;
using ::testing::ElementsAre;

// Two sources shared by every case; source comments show them by their names "S" and "T".
const ConfigSourcePtr S = std::make_shared<TextConfigSource>("S");
const ConfigSourcePtr T = std::make_shared<TextConfigSource>("T");

// ---- Placeholders ----------------------------------------------------------------

TEST(SubstitutionTest, Placeholders) {
    // EMPTY holds null, which counts as missing, and N is an integer that goes in as "5". HOME and
    // HOMEdir test that a bare name runs over all of its name characters.
    const Substitutions values{
        {"HOME", "C:\\Users\\u"}, {"HOMEdir", "D"}, {"X", "$HOME"}, {"N", 5}, {"EMPTY", Value()}};
    struct Case {
        const char* text;
        // With `result` null, a set `missing` expects a KeyError for that key, and an unset one
        // expects a PlaceholderSyntaxError.
        const char* result;  // nullptr: a failure
        const char* missing = nullptr;
    };
    // "$$" is a literal dollar. A bare name ends at the first character a name cannot hold, so
    // "$HOME.b" takes HOME but "$HOMEless" asks for HOMEless. A dollar at the end, before a digit
    // or before a space is a syntax error, and so is an unclosed or empty brace.
    const Case cases[] = {
        {"${HOME}/x", "C:\\Users\\u/x"},
        {"$$HOME", "$HOME"},
        {"$HOMEdir", "D"},
        {"$HOME.b and ${N}", "C:\\Users\\u.b and 5"},
        {"$X", "$HOME"},  // substituted text is not scanned again
        {"no placeholder", "no placeholder"},
        {"${HOME", nullptr},
        {"cost: 5$", nullptr},
        {"$1", nullptr},
        {"$ x", nullptr},
        {"${1a}", nullptr},
        {"${}", nullptr},
        {"$HOMEless", nullptr, "HOMEless"},
        {"${EMPTY}", nullptr, "EMPTY"},
        {"$MISSING ${}", nullptr, "MISSING"},  // the first failure ends the scan
    };
    // A failure case that returns text is caught by comparing that text with "<failure>". A
    // KeyError in a case that expects none is caught by comparing its key with a null Value.
    for (const auto& c : cases) {
        Substitutor substitutor(values);
        try {
            const std::string result = substitutor.substitute(c.text);
            EXPECT_EQ(result, c.result ? c.result : "<failure>") << c.text;
        } catch (const KeyError& e) {
            EXPECT_EQ(c.missing ? Value(c.missing) : Value(), e.key()) << c.text;
        } catch (const PlaceholderSyntaxError& e) {
            EXPECT_TRUE(!c.result && !c.missing) << c.text << ": " << e.what();
        }
    }
}

TEST(SubstitutionTest, SyntaxErrorNamesThePlace) {
    // The '$' is the eighth character of the second line, counting from one; the message shows the
    // whole text with its newline escaped.
    EXPECT_THROW_THAT(
        substitute_placeholders("a\ncost: 5$", [](const std::string&) { return std::string(); }),
        PlaceholderSyntaxError, "Invalid placeholder at line 2, column 8 of 'a\\ncost: 5$'");
}

class SubstitutorLogTest : public brix::logging::testing::LoggingTest {};

TEST_F(SubstitutorLogTest, LookupsAreLoggedAtDebugLevel) {
    auto capture = capture_root(brix::logging::DEBUG);
    // The second argument gives the context text that opens each log line. The third gives the
    // fallback value used for a name that is not found, here for B.
    Substitutor with_fallback(
        {{"A", "x"}}, [] { return std::string("In p"); }, Value("fb"));
    EXPECT_EQ(with_fallback.substitute("$A$B"), "xfb");
    // `substituted` is set after this substitution and stays unset after the failed one below.
    EXPECT_TRUE(with_fallback.substituted);

    detail::PathCtx context;
    context.set_path({"handlers", "file", "filename"});
    // With no fallback, a missing name throws KeyError, and the failure is logged with the context
    // text, here the dotted path the PathCtx was set to.
    Substitutor strict({}, [&] { return context.str(); });
    EXPECT_THROW(strict.substitute("${NAME}"), KeyError);
    EXPECT_FALSE(strict.substituted);

    EXPECT_THAT(capture->lines,
                ElementsAre("In p substituting '${A}' with 'x'",
                            "In p substituting '${B}' with 'fb' (fallback value)",
                            "Failed to substitute ${NAME} In handlers.file.filename"));
    EXPECT_EQ(capture->records.at(0).name, "Brix.App.config_processors");
}

TEST_F(SubstitutorLogTest, TextValuesTakeSubstitutionsWhereThePredicateSays) {
    auto capture = capture_root(brix::logging::DEBUG);
    const Value tree =
        Map{{"handlers", Map{{"console", Map{{"stream", "${HOME}"}}},
                             {"file", Map{{"filename", "${HOME}/x.log"}, {"level", 10}}}}}};
    // The predicate sees each value's path and value. Only values whose last key is "filename" are
    // substituted, so the console stream keeps "${HOME}" and the integer level is left as it is.
    TextValueProcessor processor({{"HOME", "/h"}}, [](const CfgPath& path, const Value&) {
        return path.back() == Value("filename");
    });
    const Value result = process_dict(processor, tree);
    EXPECT_EQ(
        result,
        Value(Map{{"handlers", Map{{"console", Map{{"stream", "${HOME}"}}},
                                   {"file", Map{{"filename", "/h/x.log"}, {"level", 10}}}}}}));
    EXPECT_THAT(capture->lines,
                ::testing::Contains(
                    "Substituting value of handlers.file.filename: '${HOME}/x.log' -> '/h/x.log'"));

    // No substitutions and an empty predicate give back the tree unchanged.
    TextValueProcessor nothing({}, {});
    EXPECT_EQ(process_dict(nothing, tree), tree);
}

TEST(SubstitutionTest, TextTakingOrHoldingASecretIsSecret) {
    // A text that takes a confidential value becomes confidential, and a confidential text stays
    // confidential after its placeholders are replaced; both show only the mask.
    TextValueProcessor processor({{"PW", Value::confidential("hunter2")}, {"HOME", "/h"}},
                                 [](const CfgPath&, const Value&) { return true; });
    const Value result = process_dict(
        processor, Map{{"url", "db://ann:$PW@host"}, {"key", Value::confidential("${HOME}/k")}});
    for (const auto& [key, real] :
         {std::pair{"url", "db://ann:hunter2@host"}, std::pair{"key", "/h/k"}}) {
        const Value& value = result.as_map().at(key);
        ASSERT_TRUE(value.is_confidential()) << key;
        EXPECT_EQ(value.revealed(), Value(real)) << key;
        EXPECT_EQ(value.str(), "********") << key;
    }
}

// ---- Source maps -------------------------------------------------------------------

TEST(SourceMapProcessorsTest, SetConfigSource) {
    const Value tree = Map{{"a", 1}, {"b", List{2, Map{}}}, {"c", Map{{"d", Value()}}}};
    // One source for every leaf. The empty map in the list and the map holding d are containers
    // and get no entry, while the null at c.d is a leaf and gets one.
    const detail::SourceDict one(S);
    SetConfigSource from_one(one);
    process_dict(from_one, tree);
    EXPECT_EQ(*from_one.result(), (CfgSrcDict{{{"a"}, S}, {{"b", 0}, S}, {{"c", "d"}, S}}));

    // Entries for other paths are dropped; a leaf without one fails.
    const CfgSrcDict sources{{{"a"}, T}, {{"b", 0}, S}, {{"c", "d"}, nullptr}, {{"zz"}, S}};
    SetConfigSource from_map(sources);
    process_dict(from_map, tree);
    EXPECT_EQ(*from_map.result(), (CfgSrcDict{{{"a"}, T}, {{"b", 0}, S}, {{"c", "d"}, nullptr}}));

    // The KeyError's key is the missing leaf's path, given as a list.
    SetConfigSource incomplete(sources);
    EXPECT_THROW_THAT(process_dict(incomplete, Map{{"q", 1}}), KeyError,
                      [&](const KeyError& e) { EXPECT_EQ(e.key(), Value(List{"q"})); });
}

TEST(SourceMapProcessorsTest, RemoveConfigSourceTakesOnlyTheLeavesBelow) {
    CfgSrcDict sources{{{"a", "b"}, S}, {{"a", "c", 0}, S}, {{"ab"}, S}, {{"x"}, S}};
    const Value node = Map{{"b", 1}, {"c", List{2}}};
    // Removes the entries of the leaves below "a" that the node holds, a.b and a.c[0]. "ab" shares
    // only a prefix of its text with "a", so it stays.
    remove_config_source(sources, {"a"}, &node);
    EXPECT_EQ(sources, (CfgSrcDict{{{"ab"}, S}, {{"x"}, S}}));
    // With no node, only the entry at the path itself goes, and a path with no entries changes
    // nothing.
    remove_config_source(sources, {"x"}, nullptr);
    remove_config_source(sources, {"nothing"}, nullptr);
    EXPECT_EQ(sources, (CfgSrcDict{{{"ab"}, S}}));
}

TEST(SourceMapProcessorsTest, CheckSource) {
    struct Case {
        Value tree;
        CfgSrcDict sources;
        const char* error;  // nullptr: consistent
    };
    // Missing entries are reported ahead of redundant ones, as the case with 'a', 'b' and 'c'
    // shows. A message names the first entry and counts the rest. The three entries for the empty
    // list x and its items are all redundant, the one with a null source included.
    const Case cases[] = {
        {Map{{"a", 1}}, {{{"a"}, S}}, nullptr},
        {Map{{"a", Map{}}, {"l", List{}}}, {}, nullptr},
        {Map{{"a", 1}},
         {{{"a"}, S}, {{"b"}, S}},
         "Found redundant source info entry ('b') in configuration source dictionary"},
        {Map{{"a", 1}}, {}, "Missing source info entry ('a') in configuration source dictionary"},
        {Map{{"a", 1}, {"c", 2}},
         {{{"b"}, S}},
         "2 missing source info entries ('a' and 1 more) in configuration source dictionary"},
        {Map{{"x", List{}}},
         {{{"x", 0}, S}, {{"x", 1}, S}, {{"x"}, nullptr}},
         "Found 3 redundant source info entries ('x[0]' and 2 more) in configuration source "
         "dictionary"},
        // Containers never have entries, empty ones included.
        {Map{{"m", Map{}}},
         {{{"m"}, S}},
         "Found redundant source info entry ('m') in configuration source dictionary"},
    };
    for (const auto& c : cases) {
        // Each case gets its own copy of the source map.
        const ConfigDict cfg(c.tree.as_map(), std::make_shared<CfgSrcDict>(c.sources));
        CheckSource check(cfg);
        try {
            process_dict(check, cfg.value());
            EXPECT_EQ(c.error, nullptr) << c.tree.repr();
        } catch (const BadConfigSourceError& e) {
            EXPECT_EQ(e.what(), std::string(c.error ? c.error : "<consistent>")) << c.tree.repr();
        }
    }
}

TEST(SourceMapProcessorsTest, ErrorsNameTheirEntries) {
    try {
        // The path segments are joined with dots in the message.
        throw MissingConfigSourceError(std::vector<CfgPath>{{"a", "b"}});
    } catch (const BadConfigSourceError& e) {
        EXPECT_STREQ(e.what(),
                     "Missing source info entry ('a.b') in configuration source dictionary");
        EXPECT_EQ(e.entries(), (std::vector<CfgPath>{{"a", "b"}}));
        EXPECT_EQ(e.type_name(), "MissingConfigSourceError");
    }
}

// ---- Slicing and merging -----------------------------------------------------------

TEST(ConfigSliceTest, KeepsTheBranchAndTheWayToIt) {
    const ConfigDict cfg(
        Map{{"handlers",
             Map{{"console", Map{{"level", 1}, {"f", List{"x"}}}}, {"file", Map{{"x", 2}}}}},
            {"root", 3}},
        std::make_shared<CfgSrcDict>(CfgSrcDict{{{"handlers", "console", "level"}, S},
                                                {{"handlers", "console", "f", 0}, T},
                                                {{"handlers", "file", "x"}, S},
                                                {{"root"}, S}}));
    // Slicing at handlers.console keeps that branch and the keys leading to it, and drops its
    // siblings file and root. The slice's source map keeps only the entries below the branch.
    ConfigSlice slice(cfg, {"handlers", "console"});
    EXPECT_EQ(process_dict(slice, cfg.value()),
              Value(Map{{"handlers", Map{{"console", Map{{"level", 1}, {"f", List{"x"}}}}}}}));
    EXPECT_EQ(*slice.result_source(), (CfgSrcDict{{{"handlers", "console", "level"}, S},
                                                  {{"handlers", "console", "f", 0}, T}}));
}

struct Tree {
    Value value;
    CfgSrcDict sources;
};

ConfigDict config(const Tree& tree) {
    // Copies the sources into a new shared map, so merging into the result leaves the case's Tree
    // untouched.
    return ConfigDict(tree.value.as_map(), std::make_shared<CfgSrcDict>(tree.sources));
}

TEST(UpdateConfigTest, MergeRules) {
    struct Case {
        const char* name;
        Tree lhs, rhs;
        // When set, a leaf whose value is equal on both sides keeps its left source; otherwise the
        // right source wins.
        bool keep_source_if_same;
        Tree result;
    };
    // Mappings merge key by key, keeping the left order and appending new keys. A mapping over a
    // scalar, a scalar over a mapping, and a sequence over a sequence each take the right value
    // whole, and the source entries below a replaced value go with it.
    const Case cases[] = {
        {"mapping replaces scalar",
         {Map{{"x", 5}}, {{{"x"}, S}}},
         {Map{{"x", Map{{"y", 1}}}}, {{{"x", "y"}, T}}},
         false,
         {Map{{"x", Map{{"y", 1}}}}, {{{"x", "y"}, T}}}},
        {"scalar replaces mapping",
         {Map{{"x", Map{{"y", 1}, {"z", 2}}}}, {{{"x", "y"}, S}, {{"x", "z"}, S}}},
         {Map{{"x", 5}}, {{{"x"}, T}}},
         false,
         {Map{{"x", 5}}, {{{"x"}, T}}}},
        {"sequence replaces sequence",
         {Map{{"l", List{1, 2}}}, {{{"l", 0}, S}, {{"l", 1}, S}}},
         {Map{{"l", List{}}}, {}},
         false,
         {Map{{"l", List{}}}, {}}},
        {"empty mapping merges into mapping",
         {Map{{"m", Map{{"k", 1}}}}, {{{"m", "k"}, S}}},
         {Map{{"m", Map{}}}, {}},
         false,
         {Map{{"m", Map{{"k", 1}}}}, {{{"m", "k"}, S}}}},
        {"keys merge in order",
         {Map{{"a", 1}, {"b", List{1, 2}}}, {{{"a"}, S}, {{"b", 0}, S}, {{"b", 1}, S}}},
         {Map{{"b", List{3}}, {"c", 4}}, {{{"b", 0}, T}, {{"c"}, T}}},
         false,
         {Map{{"a", 1}, {"b", List{3}}, {"c", 4}}, {{{"a"}, S}, {{"b", 0}, T}, {{"c"}, T}}}},
        {"equal value takes the right source",
         {Map{{"a", 1}}, {{{"a"}, S}}},
         {Map{{"a", 1}}, {{{"a"}, T}}},
         false,
         {Map{{"a", 1}}, {{{"a"}, T}}}},
        {"equal value keeps its source",
         {Map{{"a", 1}, {"b", 1}}, {{{"a"}, S}, {{"b"}, S}}},
         {Map{{"a", 1}, {"b", 2}}, {{{"a"}, T}, {{"b"}, T}}},
         true,
         {Map{{"a", 1}, {"b", 2}}, {{{"a"}, S}, {{"b"}, T}}}},
        {"secret mapping replaces scalar and stays secret",
         {Map{{"x", 5}}, {{{"x"}, S}}},
         {Map{{"x", Value::confidential(Map{{"pw", "y"}}, brix::Confidential::Kind::Mapping)}},
          {{{"x", "pw"}, T}}},
         false,
         {Map{{"x", Value::confidential(Map{{"pw", "y"}}, brix::Confidential::Kind::Mapping)}},
          {{{"x", "pw"}, T}}}},
        {"nested sequences of mappings",
         {Map{}, {}},
         {Map{{"l", List{Map{{"k", List{1}}}, 2}}}, {{{"l", 0, "k", 0}, T}, {{"l", 1}, T}}},
         false,
         {Map{{"l", List{Map{{"k", List{1}}}, 2}}}, {{{"l", 0, "k", 0}, T}, {{"l", 1}, T}}}},
    };
    for (const auto& c : cases) {
        ConfigDict lhs = config(c.lhs);
        const ConfigDict rhs = config(c.rhs);
        // Merges rhs into lhs in place, walking the right tree.
        UpdateConfig update(lhs, rhs, c.keep_source_if_same);
        process_dict(update, rhs.value());
        EXPECT_EQ(lhs.value(), c.result.value) << c.name;
        EXPECT_EQ(*lhs.source, c.result.sources) << c.name;
        // The right side is only read.
        EXPECT_EQ(rhs.value(), c.rhs.value) << c.name;

        // Taking the right tree apart gives the same tree and source map,
        // entries in the same order.
        ConfigDict taking = config(c.lhs);
        ConfigDict taken = config(c.rhs);
        std::vector<std::size_t> positions;
        // CheckSource fills `positions` during its walk. UpdateConfig, given them, must reach the
        // same tree and the same entry order as the merge done without them.
        CheckSource check(taken, nullptr, &positions);
        process_dict(check, taken.value());
        UpdateConfig take(taking, taken, c.keep_source_if_same, positions);
        process_dict(take, taken.value());
        EXPECT_EQ(taking.value(), lhs.value()) << c.name;
        EXPECT_EQ(taking.source->entries(), lhs.source->entries()) << c.name;
    }
}

TEST(UpdateConfigTest, LargeMappingsMergeKeyByKey) {
    Tree lhs, rhs, result;
    lhs.value = Map{};
    rhs.value = Map{};
    result.value = Map{};
    // k0 to k39 are on the left, from S; k20 to k59 are on the right, negated, from T. So k10
    // stays 10 from S, k30 becomes -30 from T, and k50 is added as -50 from T, all in key order.
    for (int i = 0; i < 60; ++i) {
        const Value key("k" + std::to_string(i));
        if (i < 40) {
            lhs.value.as_map().append_new(key, i);
            lhs.sources.set({key}, S);
        }
        if (i >= 20) {
            rhs.value.as_map().append_new(key, -i);
            rhs.sources.set({key}, T);
        }
        result.value.as_map().append_new(key, i < 20 ? i : -i);
        result.sources.set({key}, i < 20 ? S : T);
    }
    ConfigDict merged = config(lhs);
    const ConfigDict right = config(rhs);
    UpdateConfig update(merged, right, false);
    process_dict(update, right.value());
    EXPECT_EQ(merged.value(), result.value);
    EXPECT_EQ(*merged.source, result.sources);
}

TEST(UpdateConfigTest, MergedMappingIsSecretWhenEitherSideIs) {
    const Value secret = Value::confidential(Map{{"pw", "x"}}, brix::Confidential::Kind::Mapping);
    ConfigDict lhs(
        Map{{"db", Map{{"user", "ann"}}}, {"kept", secret}},
        std::make_shared<CfgSrcDict>(CfgSrcDict{{{"db", "user"}, S}, {{"kept", "pw"}, S}}));
    const ConfigDict rhs(
        Map{{"db", secret}, {"kept", Map{{"more", 1}}}},
        std::make_shared<CfgSrcDict>(CfgSrcDict{{{"db", "pw"}, T}, {{"kept", "more"}, T}}));
    // db is plain on the left; it takes the secret right mapping and becomes a secret holding user
    // and pw. kept is secret on the left and stays secret after taking the plain more.
    UpdateConfig update(lhs, rhs, false);
    process_dict(update, rhs.value());
    const Value& db = lhs.at("db");
    ASSERT_TRUE(db.is_confidential());
    EXPECT_EQ(db.revealed(), Value(Map{{"user", "ann"}, {"pw", "x"}}));
    const Value& kept = lhs.at("kept");
    ASSERT_TRUE(kept.is_confidential());
    EXPECT_EQ(kept.revealed(), Value(Map{{"pw", "x"}, {"more", 1}}));
    // All four leaves keep their entries: db.user and kept.pw from S, db.pw and kept.more from T.
    EXPECT_EQ(lhs.source->size(), 4u);
}

// ---- Source comments ---------------------------------------------------------------

TEST(AddSourceCommentsTest, ScalarEntriesWithASourceGetOne) {
    const Value tree = Map{{"a", 1}, {"b", List{"x", Map{{"c", 2}}}}, {"n", Value()}};
    const CfgSrcDict sources{{{"a"}, S}, {{"b", 0}, T}, {{"b", 1, "c"}, nullptr}, {{"n"}, S}};
    // Each leaf with a non-null source gets a comment naming that source. b[1].c has a null source
    // and gets none, while the null value at n does get one.
    AddSourceComments comments(&sources);
    process_dict(comments, tree);
    EXPECT_EQ(comments.take_comments(),
              (SourceComments{{{"a"}, "S"}, {{"b", 0}, "T"}, {{"n"}, "S"}}));

    // Without a source map there are no comments.
    AddSourceComments without(nullptr);
    process_dict(without, tree);
    EXPECT_TRUE(without.take_comments().empty());
}

}  // namespace
}  // namespace brix::app
