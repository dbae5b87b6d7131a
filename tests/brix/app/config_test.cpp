/*
 * Tests configuration trees that carry, beside their values, a shared map from each leaf path to
 * the source that supplied it. The tests cover merging, slicing, resolving placeholders,
 * formatting with source comments and masked secrets, finding and reading YAML files, and the
 * default file search order. ConfigTest sends qv's error output to a string stream for each test.
 * ConfigFileTest adds a temporary directory with a write helper, and SearchOrderTest also points
 * HOME at that directory. Failures are checked as chains of nested exceptions, which messages_of
 * lists outermost first.
 */
#include "brix/app/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brix/app/app_dirs.h"
#include "brix/logging/capture.h"
#include "brix/text/colored.h"
#include "brix/text/strip_ansi.h"
#include "brix/textfile/exe_filename.h"
#include "brix/yaml/parse_yaml.h"
#include "brix/yaml/style_yaml.h"
#include "qv/output.h"
#include "support/expect_throw.h"
#include "support/temp_dir.h"

namespace brix::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two distinct text sources labelled "S" and "T"; comparisons of source maps below tell which of
// them a leaf ended up with.
const ConfigSourcePtr S = std::make_shared<TextConfigSource>("S");
const ConfigSourcePtr T = std::make_shared<TextConfigSource>("T");

class ConfigTest : public brix::logging::testing::LoggingTest {
  protected:
    // Warnings meant for standard error land in the warnings stream, so tests can compare the
    // exact text a user would see.
    ConfigTest() { qv::set_error_output_for_tests(&warnings); }
    // Reset before warnings is destroyed, so the output pointer never outlives the stream it
    // names.
    ~ConfigTest() override { qv::set_error_output_for_tests(nullptr); }
    std::ostringstream warnings;  // what is shown on standard error
};

// Lists are replaced whole, not merged: b's [1, 2] from S becomes [3] from T. The source map
// therefore holds ("b", 0) -> T and has no ("b", 1) entry at all.
TEST_F(ConfigTest, MergeTakesEachLeafWithTheSourceOfItsSide) {
    const ConfigDict lhs = set_config_source(Map{{"a", 1}, {"b", List{1, 2}}}, S);
    const ConfigDict rhs = set_config_source(Map{{"b", List{3}}, {"c", 4}}, T);
    // A deep copy of the source map, not a shared pointer, so any change merge_configs makes to
    // lhs.source shows up as a difference below.
    const ConfigDict lhs_before(lhs, std::make_shared<CfgSrcDict>(*lhs.source));

    const ConfigDict merged = merge_configs(lhs, rhs);
    EXPECT_EQ(merged.value(), Value(Map{{"a", 1}, {"b", List{3}}, {"c", 4}}));
    EXPECT_EQ(*merged.source, (CfgSrcDict{{{"a"}, S}, {{"b", 0}, T}, {{"c"}, T}}));
    EXPECT_EQ(lhs, lhs_before);
    EXPECT_EQ(*lhs.source, *lhs_before.source);
    EXPECT_NE(merged.source, lhs.source);

    // With the third argument set, a leaf equal on both sides keeps its left source: "a" = 1 stays
    // S in one merge and takes T when the flag is false. Leaves found only on the left ("b") keep
    // S in either case.
    const ConfigDict same = set_config_source(Map{{"a", 1}, {"c", 5}}, T);
    EXPECT_EQ(*merge_configs(lhs, same, true).source,
              (CfgSrcDict{{{"a"}, S}, {{"b", 0}, S}, {{"b", 1}, S}, {{"c"}, T}}));
    EXPECT_EQ(merge_configs(lhs, same, false).source->at({"a"}), T);

    // A right tree passed on is taken apart only when nothing else shares
    // its source map: a copy sharing it stays whole.
    ConfigDict passed_on = rhs;
    const ConfigDict from_shared = merge_configs(lhs, std::move(passed_on));
    EXPECT_EQ(from_shared.value(), merged.value());
    EXPECT_EQ(from_shared.source->entries(), merged.source->entries());
    EXPECT_EQ(passed_on, rhs);
    EXPECT_EQ(rhs.source->size(), 2u);
    // alone owns a fresh copy of the map, so the merge may consume it. The result must match the
    // shared case exactly.
    ConfigDict alone(rhs, std::make_shared<CfgSrcDict>(*rhs.source));
    const ConfigDict from_alone = merge_configs(lhs, std::move(alone));
    EXPECT_EQ(from_alone.value(), merged.value());
    EXPECT_EQ(from_alone.source->entries(), merged.source->entries());
}

// Confidentiality of a root spreads through a merge whichever side carries it. It also survives
// when the secret tree is first copied into a plain ConfigDict. The merged tree formats as a
// single mask, yet size still counts both keys.
TEST_F(ConfigTest, MergingASecretRootGivesASecretTree) {
    const ConfidentialConfigDict secret(Map{{"pw", "hunter2"}},
                                        std::make_shared<CfgSrcDict>(CfgSrcDict{{{"pw"}, T}}));
    const ConfigDict plain(Map{{"user", "ann"}},
                           std::make_shared<CfgSrcDict>(CfgSrcDict{{{"user"}, S}}));
    for (const ConfigDict& merged : {merge_configs(secret, plain), merge_configs(plain, secret),
                                     merge_configs(plain, ConfigDict(secret))}) {
        EXPECT_TRUE(merged.is_confidential());
        EXPECT_EQ(format_config(merged), "'{********}'");
        EXPECT_EQ(merged.size(), 2u);
    }
    ConfigDict updated(Map{{"user", "ann"}},
                       std::make_shared<CfgSrcDict>(CfgSrcDict{{{"user"}, S}}));
    // update_config passes the confidential mark to the tree it updates, just as merging does.
    update_config(updated, secret);
    EXPECT_TRUE(updated.is_confidential());
    EXPECT_FALSE(merge_configs(plain, plain).is_confidential());
}

TEST_F(ConfigTest, InconsistentSourcesFailBeforeAnythingChanges) {
    ConfigDict lhs = set_config_source(Map{{"a", 1}}, S);
    ConfigDict rhs = set_config_source(Map{{"b", 2}}, T);
    rhs.source->set({"zz"}, T);
    EXPECT_THROW(update_config(lhs, rhs), RedundantConfigSourceError);
    EXPECT_THROW(merge_configs(lhs, rhs), RedundantConfigSourceError);
    EXPECT_THROW(update_config(lhs, std::move(rhs)), RedundantConfigSourceError);
    EXPECT_EQ(lhs.value(), Value(Map{{"a", 1}}));
    EXPECT_EQ(rhs.value(), Value(Map{{"b", 2}}));
    // Once "b" has no source entry left, slicing to it fails because its leaf has no source.
    rhs.source->erase({"zz"});
    rhs.source->erase({"b"});
    EXPECT_THROW(config_slice(rhs, CfgPath{"b"}), MissingConfigSourceError);

    // Source and target are the same object here; the result must still equal the original rather
    // than be duplicated or emptied.
    update_config(lhs, lhs);  // a tree merged into itself stays as it is
    EXPECT_EQ(lhs.value(), Value(Map{{"a", 1}}));
    EXPECT_EQ(*lhs.source, (CfgSrcDict{{{"a"}, S}}));
}

// The literal key "handlers.console" sits beside the nested path and must not be picked up by the
// tuple path. The slice keeps the branch with its ancestors, and the source map keeps only leaves
// under it.
TEST_F(ConfigTest, SliceKeepsTheBranchAndNamesTheMissingKey) {
    const ConfigDict cfg = set_config_source(
        Map{{"handlers", Map{{"console", Map{{"level", "INFO"}}}, {"file", Map{{"x", 1}}}}},
            {"handlers.console", 7},
            {"root", 3}},
        S);
    const ConfigDict slice = config_slice(cfg, CfgPath{"handlers", "console"});
    EXPECT_EQ(slice.value(), Value(Map{{"handlers", Map{{"console", Map{{"level", "INFO"}}}}}}));
    EXPECT_EQ(*slice.source, (CfgSrcDict{{{"handlers", "console", "level"}, S}}));

    struct Case {
        CfgPath path;
        const char* message;
    };
    // Each message names the path up to the first item that cannot be followed: "loggers" alone,
    // then "handlers.syslog". Last comes "root.deeper", where root holds the scalar 3.
    const Case missing[] = {
        {{"loggers", "console"}, "Missing 'loggers' in configuration"},
        {{"handlers", "syslog"}, "Missing 'handlers.syslog' in configuration"},
        {{"root", "deeper"}, "Missing 'root.deeper' in configuration"},
    };
    for (const auto& c : missing) {
        EXPECT_THROW_THAT(config_slice(cfg, c.path), KeyError, c.message);
    }
}

// A path that steps into a list is rejected, and the message shows the index in brackets as
// 'l[0]'. Slicing at "l" alone returns the whole tree, since "l" is its only key.
TEST_F(ConfigTest, SliceFollowsMappingsOnly) {
    const ConfigDict cfg = set_config_source(Map{{"l", List{Map{{"a", 1}}}}}, S);
    EXPECT_THROW_THAT(config_slice(cfg, CfgPath{"l", 0, "a"}), brix::ValueError,
                      "Configuration path 'l[0]' passes through a sequence: slices follow "
                      "mappings only");
    EXPECT_EQ(config_slice(cfg, CfgPath{"l"}).value(), cfg.value());
}

// A single string path holding '.' is taken as one key, not split. It logs one warning on the
// "Brix.App.config" logger and also shows it as a user warning at the caller's line. A slice by a
// dotless string adds no log line.
TEST_F(ConfigTest, SliceByADottedKeyWarnsAndDoesNotSplit) {
    auto capture = capture_root(brix::logging::WARNING);
    const ConfigDict cfg =
        set_config_source(Map{{"handlers", Map{{"console", 1}}}, {"handlers.console", 7}}, S);
    EXPECT_EQ(config_slice(cfg, Value("handlers.console")).value(),
              Value(Map{{"handlers.console", 7}}));
    // The config_slice call starts two lines above this one; moving either line breaks the
    // expected file:line text.
    const int line = __LINE__ - 2;
    const std::string text =
        "'.' in configuration path item. Use tuple as 'path' argument to suppress this warning.";
    EXPECT_THAT(capture->lines, ElementsAre(text));
    EXPECT_EQ(capture->records.at(0).name, "Brix.App.config");
    // Shown as a warning about the caller's line, too.
    EXPECT_EQ(
        brix::text::strip_ansi(warnings.str()),
        std::string(__FILE__) + ":" + std::to_string(line) + ": User warning: " + text + "\n");
    EXPECT_EQ(config_slice(cfg, Value("handlers")).size(), 1u);
    EXPECT_EQ(capture->lines.size(), 1u);
}

// With no predicate, nothing is substituted and the result equals cfg. With a predicate that picks
// leaves whose last path item is "filename", only "${LOGDIR}/x.log" becomes "/var/log/x.log",
// while "$LOGDIR" under stream is left as is.
TEST_F(ConfigTest, ResolveKeepsTheSourceMapObject) {
    const ConfigDict cfg =
        set_config_source(Map{{"handlers", Map{{"file", Map{{"filename", "${LOGDIR}/x.log"}}},
                                               {"console", Map{{"stream", "$LOGDIR"}}}}}},
                          S);
    const ConfigDict untouched = resolve_config_values(cfg, {{"LOGDIR", "/var/log"}});
    EXPECT_EQ(untouched, cfg);
    EXPECT_EQ(untouched.source, cfg.source);

    const ConfigDict resolved = resolve_config_values(
        cfg, {{"LOGDIR", "/var/log"}},
        [](const CfgPath& path, const Value&) { return path.back() == Value("filename"); });
    EXPECT_EQ(resolved.value(),
              Value(Map{{"handlers", Map{{"file", Map{{"filename", "/var/log/x.log"}}},
                                         {"console", Map{{"stream", "$LOGDIR"}}}}}}));
    // Only values change, never paths, so the result shares the very same source map object.
    EXPECT_EQ(resolved.source, cfg.source);
    // With no variables and every leaf chosen, LOGDIR cannot be found and resolving raises
    // KeyError.
    EXPECT_THROW(resolve_config_values(cfg, {}, [](auto&&...) { return true; }), KeyError);
}

TEST_F(ConfigTest, SourcePathItemsMustBeKeys) {
    // The path item 1.5 is not accepted in a source path and fails the assertion.
    EXPECT_THROW(set_config_source(Map{{"a", 1}}, CfgSrcDict{{{"a", 1.5}, S}}),
                 brix::AssertionError);
}

// Each leaf line ends with "  # " and its source. A text source shows its label, and a file source
// shows "from path:location" plus an editfile link in the coloured text. A confidential scalar is
// masked but keeps its comment, while a confidential mapping collapses to '{********}' with no
// comment.
TEST_F(ConfigTest, FormatShowsSourcesAndMasksSecrets) {
    ConfigDict cfg = set_config_source(
        Map{{"name", "abc"},
            {"password", Value::confidential("hunter2")},
            {"db", Value::confidential(Map{{"token", "t0k"}}, brix::Confidential::Kind::Mapping)},
            {"list", List{1}}},
        std::make_shared<TextConfigSource>("by default"));
    // Only the list element gets a file source, so the output shows both comment forms side by
    // side.
    cfg.source->set({"list", 0}, std::make_shared<FileConfigSource>("/etc/app.yaml", ":3:12"));
    const std::string text = format_config(cfg);
    EXPECT_EQ(brix::text::strip_ansi(text),
              "name: 'abc'  # by default\n"
              "password: '********'  # by default\n"
              "db: '{********}'\n"
              "list:\n"
              "    - 1  # from /etc/app.yaml:3:12");
    EXPECT_THAT(text, HasSubstr("editfile:///etc/app.yaml:3:12"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("hunter2")));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("t0k")));

    // Hiding secrets swaps values for the mask but keeps the same source map object.
    const ConfigDict hidden = hide_confidential_values(cfg);
    EXPECT_EQ(hidden.source, cfg.source);
    EXPECT_EQ(hidden.at("password"), Value("********"));

    EXPECT_EQ(format_config(ConfidentialConfigDict(Map{{"pw", "x"}})), "'{********}'");
    EXPECT_EQ(format_config(ConfigDict()), "{}");
    // Indent 0 switches to flow style, which carries no source comments.
    EXPECT_EQ(format_config(cfg, {.indent = 0}),
              "{name: 'abc', password: '********', db: '{********}', list: [1]}");
}

TEST_F(ConfigTest, LogConfigIndentsTheColouredText) {
    const ConfigDict cfg = set_config_source(Map{{"a", Map{{"b", "x"}}}}, S);
    std::string logged_format;
    std::string logged;
    // log_config calls the given function once with the format and one argument. The argument is
    // the formatted tree with every line indented four more spaces, still coloured.
    log_config(
        [&](std::string_view fmt, const Value& arg) {
            logged_format = fmt;
            logged = arg.str();
        },
        "Configuration:\n%s", cfg);
    EXPECT_EQ(logged_format, "Configuration:\n%s");
    EXPECT_EQ(brix::text::strip_ansi(logged), "    a:\n        b: 'x'  # S");
    EXPECT_NE(logged, brix::text::strip_ansi(logged));
}

// Only existing regular files are returned, in search order. A missing directory and a directory
// named app.yaml are both skipped.
TEST_F(ConfigTest, FindConfigFilesListsExistingFilesInSearchOrder) {
    const valdex::testing::TempDir temp;
    for (const char* dir : {"site", "user", "cwd", "cwd/app.yaml"})
        fs::create_directories(temp / dir);
    std::ofstream(temp / "site" / "app.yaml") << "a: 1\n";
    std::ofstream(temp / "user" / "app.yaml") << "a: 2\n";
    const SearchOrder order{{"site config directory", temp / "site", "app.yaml"},
                            {"nowhere", temp / "missing", "app.yaml"},
                            {"user config directory", temp / "user", "app.yaml"},
                            {"a directory is no file", temp / "cwd", "app.yaml"}};
    auto capture = capture_root(brix::logging::DEBUG);
    EXPECT_EQ(find_config_files(order),
              (std::vector<fs::path>{temp / "site" / "app.yaml", temp / "user" / "app.yaml"}));
    // Debug lines come two per location in order: "Checking" then the result. Index 3 is therefore
    // the second location's "not found".
    EXPECT_EQ(capture->lines.at(0), "Checking site config directory (" + (temp / "site").string() +
                                        ") for file app.yaml");
    EXPECT_EQ(capture->lines.at(1), "Found file " + (temp / "site" / "app.yaml").string());
    EXPECT_EQ(capture->lines.at(3), (temp / "missing" / "app.yaml").string() + " not found");
    EXPECT_TRUE(find_config_files({}).empty());

    // format_config_file shows an existing file in white, and anything else in dark grey followed
    // by a grey "not found".
    EXPECT_EQ(format_config_file(temp / "site" / "app.yaml"),
              "    " + brix::text::white((temp / "site" / "app.yaml").string()));
    EXPECT_EQ(format_config_file(temp / "cwd" / "app.yaml"),
              "    " + brix::text::dark_gray((temp / "cwd" / "app.yaml").string()) + " " +
                  brix::text::gray("not found"));
}

// A file in a place others could write to counts only when it is the
// user's own; in the user's own places it is not asked.
TEST_F(ConfigTest, FindConfigFilesIgnoresFilesOthersCouldHavePutThere) {
    const valdex::testing::TempDir temp;
    // Returns the folder so it can sit inline in the SearchOrder below; file and folder modes are
    // set separately to test each check.
    const auto folder = [&](const std::string& name, fs::perms folder_mode, fs::perms file_mode) {
        fs::create_directories(temp / name);
        std::ofstream(temp / name / "app.yaml") << "a: 1\n";
        fs::permissions(temp / name / "app.yaml", file_mode);
        fs::permissions(temp / name, folder_mode);
        return temp / name;
    };
    const auto own = fs::perms::owner_all;
    // Adds group and others write on top of full owner rights.
    const auto writable = fs::perms::owner_all | fs::perms::group_write | fs::perms::others_write;
    // The fourth field marks a location as open to others, and only those are checked. The user
    // folder keeps its others-writable file because it is not marked. The exe file is owner-only
    // and stays. The cwd file and the shared folder are ignored, and the fifth entry resolves to
    // the cwd file again.
    const SearchOrder order{
        {"user config directory", folder("user", own, writable), "app.yaml"},
        {"application executable directory", folder("exe", own, own), "app.yaml", true},
        {"current working directory", folder("cwd", own, writable), "app.yaml", true},
        {"downloads", folder("shared", writable, own), "app.yaml", true},
        // The same file again (a program started by its bare name looks in
        // the working directory twice): not told about twice.
        {"the same by another name", temp / "exe" / ".." / "cwd", "app.yaml", true},
    };
    EXPECT_EQ(find_config_files(order, "logging configuration file"),
              (std::vector<fs::path>{temp / "user" / "app.yaml", temp / "exe" / "app.yaml"}));
    // Each message uses the description passed to find_config_files and says whether the file or
    // its folder is writable by others.
    EXPECT_EQ(errors.str(),
              "Ignoring logging configuration file " + (temp / "cwd" / "app.yaml").string() +
                  ": others can write to it\n"
                  "Ignoring logging configuration file " +
                  (temp / "shared" / "app.yaml").string() + ": others can write to its folder\n");
}

// ---- Configuration files ------------------------------------------------------------

// The chain of messages of an error, outermost first.
std::vector<std::string> messages_of(const std::exception_ptr& error) {
    std::vector<std::string> messages;
    for (const auto& link : brix::get_nested_exceptions_by_cause(error))
        messages.push_back(brix::error_text(link));
    return messages;
}

// Returns an empty list when reading succeeds, so a test expecting a failure fails on comparison
// instead of throwing.
std::vector<std::string> messages_of_reading(const fs::path& file) {
    try {
        read_config_file(file);
    } catch (...) {
        return messages_of(std::current_exception());
    }
    return {};
}

class ConfigFileTest : public ConfigTest {
  protected:
    // Creates parent directories so names like "site/app.yaml" work. Binary mode writes "\r\n"
    // unchanged; text mode on Windows would turn "\n" into "\r\n" and spoil the mixed-newline
    // case.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = temp_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    valdex::testing::TempDir temp_;
};

// Locations are ":line:column" counted from 1 at the value's first character. "    level: DEBUG"
// puts D at column 12. In "[a, 'b']" the quote of 'b' sits at column 18, and the null after
// "empty:" is placed at column 7.
TEST_F(ConfigFileTest, EveryLeafKnowsItsFileLineAndColumn) {
    const fs::path file = write("app.yaml",
                                "handlers:\n"
                                "  console:\n"
                                "    level: DEBUG\n"
                                "    filters: [a, 'b']\n"
                                "empty:\n"
                                "'quoted key': 1.5  # a comment\n");
    const ConfigDict cfg = read_config_file(file);
    EXPECT_EQ(cfg.value(),
              Value(Map{{"handlers",
                         Map{{"console", Map{{"level", "DEBUG"}, {"filters", List{"a", "b"}}}}}},
                        {"empty", Value()},
                        {"quoted key", 1.5}}));
    ensure_full_config_source(cfg);
    const auto location = [&](const CfgPath& path) {
        const auto* source = dynamic_cast<const FileConfigSource*>(cfg.source->at(path).get());
        EXPECT_EQ(source->path(), file.string());
        return source->location().value_or("<none>");
    };
    EXPECT_EQ(location({"handlers", "console", "level"}), ":3:12");
    EXPECT_EQ(location({"handlers", "console", "filters", 1}), ":4:18");
    EXPECT_EQ(location({"empty"}), ":5:7");
    EXPECT_EQ(location({"quoted key"}), ":6:15");

    const std::string shown = cfg.source->at({"handlers", "console", "level"})->str();
    EXPECT_EQ(brix::text::strip_ansi(shown), "from " + file.string() + ":3:12");
    EXPECT_THAT(shown, HasSubstr("editfile://" + file.string() + ":3:12"));
}

TEST_F(ConfigFileTest, AValueReachedThroughAnAliasHasTheSourceOfTheAliasedNode) {
    const fs::path file = write("app.yaml",
                                "defaults: &defaults\n"
                                "  level: INFO\n"
                                "  filters: [a]\n"
                                "console:\n"
                                "  <<: *defaults\n"
                                "  level: DEBUG\n"
                                "file: *defaults\n");
    const ConfigDict cfg = read_config_file(file);
    ensure_full_config_source(cfg);
    const auto location = [&](const CfgPath& path) {
        return dynamic_cast<const FileConfigSource&>(*cfg.source->at(path)).location();
    };
    EXPECT_EQ(location({"console", "level"}), ":6:10");  // its own, over the merged one
    EXPECT_EQ(location({"console", "filters", 0}), ":3:13");
    EXPECT_EQ(location({"file", "level"}), ":2:10");
    EXPECT_EQ(location({"file", "filters", 0}), ":3:13");
}

// An empty file, a comment-only file, an explicit null and a bare document marker all give an
// empty tree with an empty source map, not an error.
TEST_F(ConfigFileTest, EmptyDocumentsGiveAnEmptyTree) {
    for (const char* text : {"", "# only a comment\n\n", "~\n", "---\n"}) {
        const ConfigDict cfg = read_config_file(write("empty.yaml", text));
        EXPECT_TRUE(cfg.empty()) << text;
        EXPECT_TRUE(cfg.source->empty()) << text;
    }
}

TEST_F(ConfigFileTest, FailuresSayWhatWasBeingDone) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no such file
        std::vector<std::string> messages;
    };
    // Reading failures (a missing file, mixed line endings) are wrapped in the reading context. A
    // top level that is not a mapping fails while parsing, and the message names the node kind
    // found.
    const Case cases[] = {
        {"missing.yaml", nullptr, {"while reading configuration file", "missing file"}},
        {"list.yaml",
         "- a\n- b\n",
         {"while parsing configuration YAML",
          "the top level of a configuration must be a mapping, not a sequence"}},
        {"scalar.yaml",
         "42\n",
         {"while parsing configuration YAML",
          "the top level of a configuration must be a mapping, not a number"}},
        {"mixed.yaml",
         "a: 1\r\nb: 2\n",
         {"while reading configuration file",
          "Unambiguous newlines: Unix (LF) and Windows (CR-LF)"}},
    };
    for (const auto& c : cases) {
        // A null text leaves the file absent, for the missing-file case.
        const fs::path file = c.text ? write(c.name, c.text) : temp_ / c.name;
        EXPECT_EQ(messages_of_reading(file), c.messages) << c.name;
    }
    // A syntax error nests one level deeper, and the innermost message starts with "path:" giving
    // its position.
    const std::vector<std::string> syntax = messages_of_reading(write("bad.yaml", "a: [1, 2\n"));
    ASSERT_EQ(syntax.size(), 3u);
    EXPECT_EQ(syntax[0], "while parsing configuration YAML");
    EXPECT_EQ(syntax[1], "while parsing YAML");
    EXPECT_THAT(syntax[2], ::testing::StartsWith((temp_ / "bad.yaml").string() + ":"));
}

// Later files override earlier ones key by key inside mappings: b.c keeps site's value and
// location (":2:8") while b.d takes user's. The absent cwd file is skipped.
TEST_F(ConfigFileTest, GetConfigMergesAllFilesTheLastWinning) {
    const fs::path site = write("site/app.yaml", "a: 1\nb: {c: 2, d: 3}\n");
    const fs::path user = write("user/app.yaml", "b:\n  d: 4\ne: [5]\n");
    const SearchOrder order{{"site config directory", temp_ / "site", "app.yaml"},
                            {"user config directory", temp_ / "user", "app.yaml"},
                            {"current working directory", temp_ / "cwd", "app.yaml"}};
    const ConfigDict cfg = get_config(order);
    EXPECT_EQ(cfg.value(), Value(Map{{"a", 1}, {"b", Map{{"c", 2}, {"d", 4}}}, {"e", List{5}}}));
    EXPECT_EQ(*cfg.source,
              (CfgSrcDict{{{"a"}, std::make_shared<FileConfigSource>(site, ":1:4")},
                          {{"b", "c"}, std::make_shared<FileConfigSource>(site, ":2:8")},
                          {{"b", "d"}, std::make_shared<FileConfigSource>(user, ":2:6")},
                          {{"e", 0}, std::make_shared<FileConfigSource>(user, ":3:5")}}));

    // No file found anywhere gives an empty tree, not an error.
    EXPECT_TRUE(get_config({{"nowhere", temp_ / "none", "app.yaml"}}).empty());

    // A bad file is reported with an outer message naming it, above the parser's own context.
    write("cwd/app.yaml", "- not a mapping\n");
    try {
        get_config(order);
        // Reached only if get_config did not throw.
        FAIL();
    } catch (...) {
        const auto messages = messages_of(std::current_exception());
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[0],
                  "while reading config file " + (temp_ / "cwd" / "app.yaml").string());
        EXPECT_EQ(messages[1], "while parsing configuration YAML");
    }
}

// The home directory comes from HOME only on POSIX (the profile folder on Windows).
#ifndef _WIN32
class SearchOrderTest : public ConfigFileTest {
  protected:
    void SetUp() override {
        ConfigFileTest::SetUp();
        if (const char* home = getenv("HOME")) saved_home_ = home;
        // Overwrites HOME so home and hidden-home locations fall inside the temporary directory.
        setenv("HOME", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_home_)
            setenv("HOME", saved_home_->c_str(), 1);
        else
            unsetenv("HOME");
        // Clears the executable override set by tests, so later tests see the real executable
        // name.
        brix::textfile::override_exe_filename_for_tests(std::nullopt);
        ConfigFileTest::TearDown();
    }
    std::optional<std::string> saved_home_;
};

// With no app name given, it comes from the executable's name "valdex". The executable directory
// is the parent of "tools/valdex". Only the last two locations, indexes 4 and 5, are open to
// others.
TEST_F(SearchOrderTest, SixPlacesLowestPriorityFirst) {
    brix::textfile::override_exe_filename_for_tests("tools/valdex");
    const SearchOrder order = default_config_file_search_order("valdex-logging.yaml");
    std::vector<std::string> labels;
    for (const auto& location : order) labels.push_back(location.label);
    EXPECT_THAT(labels,
                ElementsAre("site config directory", "hidden subdirectory of home directory",
                            "home directory", "user config directory",
                            "application executable directory", "current working directory"));
    // Built from the same name so the expected site and user directories come from the same
    // functions the search order uses.
    const AppDirsId id{"valdex", "", std::nullopt};
    EXPECT_EQ(order[0].directory, site_config_dir(id));
    EXPECT_EQ(order[1].directory, temp_ / ".valdex");
    EXPECT_EQ(order[2].directory, temp_.path());
    EXPECT_EQ(order[2].file_name, ".valdex-logging.yaml");
    EXPECT_EQ(order[3].directory, user_config_dir(id));
    EXPECT_EQ(order[4].directory, fs::path("tools"));
    EXPECT_EQ(order[5].directory, fs::current_path());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i].file_name, i == 2 ? ".valdex-logging.yaml" : "valdex-logging.yaml");
        EXPECT_EQ(order[i].open_to_others, i >= 4) << order[i].label;
    }

    brix::textfile::override_exe_filename_for_tests("valdex");
    // A bare executable name has the parent "."; an explicit second argument names the hidden home
    // subdirectory.
    EXPECT_EQ(default_config_file_search_order("x.yaml", "other")[4].directory, fs::path("."));
    EXPECT_EQ(default_config_file_search_order("x.yaml", "other")[1].directory, temp_ / ".other");
}

TEST_F(SearchOrderTest, HomeDirectoryFileIsHidden) {
    write("app.yaml", "a: 1\n");
    const SearchOrder order = default_config_file_search_order("app.yaml", "app");
    // Keeps only index 2, the home directory entry, which looks for the dot-prefixed name.
    const SearchOrder home_only(order.begin() + 2, order.begin() + 3);
    EXPECT_TRUE(find_config_files(home_only).empty());
    write(".app.yaml", "a: 1\n");
    EXPECT_EQ(find_config_files(home_only), std::vector<fs::path>{temp_ / ".app.yaml"});
}
#endif

// What the YAML writer writes, the reader reads back as the same tree, and
// the highlighter only adds colours.
TEST(YamlRoundTripTest, WrittenTreesReadBackAlike) {
    // The documents cover strings that look like other types and must stay quoted, escapes and
    // Unicode, and nested empty collections. They also include non-string keys, a top-level
    // sequence and a top-level scalar.
    const char* const documents[] = {
        "name: abc\ncount: 3\nenabled: true\nnothing: null\nreal: 1.5\n",
        "quoted: ['true', '123', 'null', '', 'a: b', '#x', '- x', \"line\\nbreak\", ' pad ']\n",
        "nested:\n  - a: 1\n    b: [x, {y: [1, [2, []]]}]\n  - []\n  - {}\n",
        "1: int key\nnull: null key\ntrue: bool key\n'key: with colon': v\n",
        "unicode: 'zażółć ✓'\ntab: \"a\\tb\"\nquote: \"it's\"\n",
        "[1, two, {three: 3}]\n",
        "plain scalar\n",
    };
    // Default block style, flow style (indent 0), and indent 2 with quoted keys but unquoted
    // values.
    const brix::yaml::YamlFormatterOptions option_sets[] = {
        {}, {.indent = 0}, {.indent = 2, .quote_keys = true, .quote_values = false}};
    for (const char* document : documents) {
        const Value tree = brix::yaml::parse_yaml(document).root;
        for (const auto& options : option_sets) {
            const std::string written = brix::yaml::dump_yaml_text(tree, options);
            EXPECT_EQ(brix::yaml::parse_yaml(written).root, tree) << written;
            // Highlighting may only add ANSI colour, so stripping it must give back the written
            // text exactly.
            EXPECT_EQ(brix::text::strip_ansi(brix::yaml::style_yaml(written)), written);
        }
        // Source comments change nothing that is read back.
        if (tree.is_map()) {
            // Only a mapping can become a ConfigDict; the added "# S" comments must parse away to
            // the same tree.
            const ConfigDict cfg = set_config_source(tree.as_map(), S);
            EXPECT_EQ(brix::yaml::parse_yaml(format_config(cfg)).root, tree) << document;
        }
    }
}

}  // namespace
}  // namespace brix::app
