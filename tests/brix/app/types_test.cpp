/*
 * Tests config sources, the config dict and its map of sources. FileConfigSource renders a path
 * and an optional location as repr text and as a terminal hyperlink. It compares and hashes by
 * path and location, whether the position was given as text or as numbers; TextConfigSource is
 * plain text. Copies of a ConfigDict share one CfgSrcDict through a pointer while their entries
 * are copied. CfgSrcDict keeps insertion order, keeps similar paths apart and hands entries to
 * another map. SourceDict built from one source answers every lookup but cannot list entries.
 */
#include "brix/app/types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_set>

#include "brix/text/strip_ansi.h"
#include "support/expect_throw.h"

namespace brix::app {
namespace {

using brix::Value;
using ::testing::HasSubstr;

TEST(ConfigSourceTest, FileSourceForms) {
    struct Case {
        std::optional<std::string> location;
        std::string repr;
        std::string shown;
    };
    // In repr the path is quoted with its backslashes doubled, and the location appears as its own
    // field only when given. In str the path is raw with the location appended.
    const Case cases[] = {
        {std::nullopt, "FileConfigSource(path='C:\\\\cfg\\\\app.yaml')", "C:\\cfg\\app.yaml"},
        {":2:5", "FileConfigSource(path='C:\\\\cfg\\\\app.yaml', location=':2:5')",
         "C:\\cfg\\app.yaml:2:5"},
    };
    for (const auto& c : cases) {
        const FileConfigSource source("C:\\cfg\\app.yaml", c.location);
        EXPECT_EQ(source.repr(), c.repr);
        const std::string text = source.str();
        // strip_ansi removes the escape sequences so only the visible text is compared. The link
        // target is the same path plus location.
        EXPECT_EQ(brix::text::strip_ansi(text), "from " + c.shown);
        // A terminal hyperlink around the underlined, blue location.
        EXPECT_THAT(text, HasSubstr("\x1b]8;;editfile://" + c.shown + "\x1b\\"));
        EXPECT_THAT(text, HasSubstr("\x1b[4;34m"));
    }
}

TEST(ConfigSourceTest, BracketsInThePathStayText) {
    // Square brackets in a path are not taken as markup. They survive in both the visible text and
    // the link target.
    const FileConfigSource source("/cfg/[red]x.yaml", ":1:1");
    EXPECT_EQ(brix::text::strip_ansi(source.str()), "from /cfg/[red]x.yaml:1:1");
    EXPECT_THAT(source.str(), HasSubstr("editfile:///cfg/[red]x.yaml:1:1"));
}

TEST(ConfigSourceTest, TextSourceForms) {
    const TextConfigSource source("by default");
    EXPECT_EQ(source.str(), "by default");
    EXPECT_EQ(source.repr(), "TextConfigSource('by default')");
}

TEST(ConfigSourceTest, EqualityAndHashing) {
    const FileConfigSource a("app.yaml", ":2:5");
    // with_location on a bare source gives a source equal to one built with that location.
    const FileConfigSource a_moved = FileConfigSource("app.yaml").with_location(":2:5");
    const FileConfigSource b("app.yaml", ":3:1");
    const FileConfigSource bare("app.yaml");
    const TextConfigSource text("app.yaml");

    // A position kept as numbers is the same as its text.
    const FileConfigSource a_at = bare.at_position(2, 5);
    // at_position(3, 1) stands for the text ":3:1", so this source equals b.
    const FileConfigSource b_at = bare.at_position(3, 1);

    EXPECT_TRUE(a == a_moved);
    EXPECT_EQ(a.hash(), a_moved.hash());
    EXPECT_EQ(a_moved.path(), "app.yaml");
    for (const FileConfigSource* same : {&a_moved, &a_at}) {
        EXPECT_TRUE(a == *same && *same == a) << same->repr();
        EXPECT_EQ(a.hash(), same->hash()) << same->repr();
        EXPECT_EQ(a.str(), same->str());
        EXPECT_EQ(a.repr(), same->repr());
        EXPECT_EQ(same->location(), ":2:5");
    }
    EXPECT_TRUE(b == b_at);
    // A different location, a missing location, or a TextConfigSource with the same text all
    // compare unequal, from either side.
    for (const ConfigSource* other : std::vector<const ConfigSource*>{&b, &b_at, &bare, &text}) {
        EXPECT_FALSE(a == *other) << other->repr();
        EXPECT_FALSE(a_at == *other) << other->repr();
    }

    // The hash and equality functors act on the pointed-to sources, not on the pointers. So a and
    // a_moved fall into one slot: four inserts leave three elements.
    std::unordered_set<ConfigSourcePtr, ConfigSourceHash, ConfigSourceEqual> set;
    set.insert(std::make_shared<FileConfigSource>(a));
    set.insert(std::make_shared<FileConfigSource>(a_moved));
    set.insert(std::make_shared<FileConfigSource>(b));
    set.insert(std::make_shared<TextConfigSource>(text));
    EXPECT_EQ(set.size(), 3u);
}

TEST(ConfigDictTest, CopiesShareTheSourceMap) {
    ConfigDict first(brix::Map{{"a", 1}});
    // The copy shares first's source map, so a source set through second is visible through first.
    ConfigDict second(first);
    second.source->set({"a"}, std::make_shared<TextConfigSource>("by default"));
    ASSERT_TRUE(first.source->contains({"a"}));
    // The entries are values: changing one copy leaves the other alone.
    second.set("b", 2);
    EXPECT_FALSE(first.contains("b"));

    // Given its own CfgSrcDict, the copy starts with an empty map. It still compares equal to
    // first, so equality does not depend on the source maps.
    const ConfigDict own(first, std::make_shared<CfgSrcDict>());
    EXPECT_TRUE(own.source->empty());
    EXPECT_EQ(own, first);
}

TEST(ConfigDictTest, EmptyTreeHasAnEmptySourceMap) {
    // Even a default ConfigDict has a source map allocated, so source is never null here.
    const ConfigDict cfg;
    EXPECT_TRUE(cfg.empty());
    ASSERT_NE(cfg.source, nullptr);
    EXPECT_TRUE(cfg.source->empty());
    EXPECT_EQ(cfg.str(), "{}");
}

TEST(ConfigDictTest, ConfidentialTreeIsMaskedEverywhere) {
    // str, repr, hide and to_value all show the same mask, while at() still returns the real
    // entry.
    const ConfidentialConfigDict secret(brix::Map{{"password", "hunter2"}});
    EXPECT_EQ(secret.str(), "{********}");
    EXPECT_EQ(secret.repr(), "{********}");
    const brix::Value hidden = secret.hide();
    EXPECT_EQ(hidden.str(), "{********}");
    EXPECT_EQ(hidden.repr(), "{********}");
    // The hidden value reveals to something falsy, so the real data is not carried along inside
    // the mask.
    EXPECT_FALSE(hidden.revealed().truthy());  // the mask holds nothing of the secret
    EXPECT_EQ(secret.to_value().str(), "{********}");
    EXPECT_EQ(secret.at("password"), brix::Value("hunter2"));
    // A copy is just as secret.
    const ConfigDict copy = secret;
    EXPECT_EQ(copy.str(), "{********}");
}

TEST(SourceMapTest, KeepsInsertionOrderAndReportsMissingPaths) {
    const auto s = std::make_shared<TextConfigSource>("s");
    // A nullptr source is a stored entry in its own right. at() returns nullptr for {"a", 0},
    // while a path never stored throws.
    CfgSrcDict sources{{{"b"}, s}, {{"a", 0}, nullptr}};
    sources.set({"c"}, s);
    sources.set({"b"}, nullptr);  // replaced in place
    std::vector<CfgPath> order;
    for (const auto& [path, source] : sources.entries()) order.push_back(path);
    EXPECT_EQ(order, (std::vector<CfgPath>{{"b"}, {"a", 0}, {"c"}}));
    EXPECT_EQ(sources.at({"a", 0}), nullptr);
    // The KeyError message is the formatted path in quotes, and key() gives the path back as a
    // list of its parts.
    EXPECT_THROW_THAT(sources.at({"x", 1}), KeyError, [&](const KeyError& e) {
        EXPECT_STREQ(e.what(), "'x[1]'");
        EXPECT_EQ(e.key(), brix::Value(brix::List{"x", 1}));
    });
}

// Paths are kept as a last item under a shared parent: paths that share
// either part, or where one is the other's parent, stay apart.
TEST(SourceMapTest, PathsSharingPartsStayApartAndMoveToAnotherMap) {
    // Among the twelve paths are the empty path, parents with their children, paths that share
    // only a first or only a last part, the integer 0 beside the string "0", and a null first
    // part. Each must stay a separate entry.
    const std::vector<CfgPath> paths = {
        {},  {"a"}, {"a", "x"},     {"b", "x"}, {"a", 0},   {"a", "x", "y"},
        {0}, {"0"}, {Value(), "x"}, {"a", "y"}, {"b", "y"}, {"x"},
    };
    CfgSrcDict sources;
    std::vector<ConfigSourcePtr> made;
    for (const CfgPath& path : paths) {
        made.push_back(std::make_shared<TextConfigSource>(std::to_string(made.size())));
        sources.set(path, made.back());
    }
    ASSERT_EQ(sources.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(sources.at(paths[i]), made[i]) << i;
    // Parents and extensions of stored paths were never set themselves, so they are absent.
    EXPECT_FALSE(sources.contains({"b"}));
    EXPECT_FALSE(sources.contains({"a", "x", "x"}));
    EXPECT_FALSE(sources.contains({"y"}));

    // erase reports whether it removed anything. Removing {"a","x"} leaves its child {"a","x","y"}
    // and the path {"b","x"} in place.
    EXPECT_TRUE(sources.erase({"a", "x"}));
    EXPECT_FALSE(sources.erase({"a", "x"}));
    EXPECT_TRUE(sources.contains({"a", "x", "y"}));
    EXPECT_TRUE(sources.contains({"b", "x"}));

    // Taken over entry by entry, in order, into a map that has some of them.
    CfgSrcDict target{{{"b", "y"}, nullptr}, {{"z"}, nullptr}};
    // The target's own {"b","y"} keeps its first place but gets the source made[10] taken from
    // sources, and {"z"} stays as it was. Each other path is appended in the order of paths.
    std::vector<std::pair<CfgPath, ConfigSourcePtr>> expected = {{{"b", "y"}, made[10]},
                                                                 {{"z"}, nullptr}};
    for (const CfgPath& path : paths) {
        // {"a","x"} was erased above, so there is no position to take it from.
        if (path == CfgPath{"a", "x"}) continue;
        if (path != CfgPath{"b", "y"}) expected.emplace_back(path, sources.at(path));
        // position_of needs the path's hash from CfgPathHash; take then brings the entry at that
        // position over into target.
        target.take(sources, *sources.position_of(path, CfgPathHash{}(path)));
    }
    EXPECT_EQ(target.entries(), expected);
}

TEST(SourceMapTest, OneSourceForEveryPathHasNoEntriesToList) {
    const auto s = std::make_shared<TextConfigSource>("s");
    // Built from one source, a SourceDict answers every path with that source, but size and
    // entries throw NotImplementedError.
    const detail::SourceDict one(s);
    EXPECT_EQ(one.at({"any", 3}), s);
    EXPECT_THROW(one.size(), NotImplementedError);
    EXPECT_THROW(one.entries(), NotImplementedError);
}

}  // namespace
}  // namespace brix::app
