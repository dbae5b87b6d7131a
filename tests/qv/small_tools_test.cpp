/*
 * Tests small helpers: the project name taken from a path or URL, include/exclude selection by
 * name, the check for an empty directory, and the JSON and YAML dumps that mask confidential
 * values. Real directories come from a TempDir.
 */
#include "qv/small_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "brix/errors/user_error.h"
#include "qv/dumps.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using ::testing::HasSubstr;

// The name is the text after the last '/', '\\' or ':', so "host:tool" gives "tool" and a trailing
// separator gives "". A path with none of them is a ValueError.
TEST(GetNameFromPathTest, PartAfterTheLastSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"D:\\src\\group/tool", "tool"},
        {"host:tool", "tool"},
        {"https://host/group/tool", "tool"},
        {"a/b\\c", "c"},
        {"group/", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(get_name_from_path(path), name) << path;

    EXPECT_THROW_THAT(get_name_from_path("tool"), brix::ValueError,
                      "Cannot detect project name from tool");
}

// An empty include list selects every name not excluded. A non-empty include list selects only its
// own names. A name in both lists is selected.
TEST(IsItemSelectedTest, IncludeWinsOverExclude) {
    struct Case {
        std::vector<std::string> include;
        std::set<std::string> exclude;
        std::string name;
        bool selected;
    };
    const Case cases[] = {
        {{}, {}, "anything", true}, {{"a"}, {}, "a", true}, {{"a"}, {}, "b", false},
        {{}, {"b"}, "b", false},    {{}, {"b"}, "c", true}, {{"a"}, {"a"}, "a", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_item_selected(c.include, c.exclude, c.name), c.selected) << c.name;
    }
}

// A hidden entry makes the directory non-empty. A missing directory is a UserError whose text
// names the path.
TEST(IsDirEmptyTest, AnyEntryCountsAndAMissingDirectoryIsAUserError) {
    valdex::testing::TempDir dir;
    EXPECT_TRUE(is_dir_empty(dir.path()));
    std::filesystem::create_directory(dir / ".hidden");
    EXPECT_FALSE(is_dir_empty(dir.path()));

    EXPECT_THROW_THAT(
        is_dir_empty(dir / "missing"), brix::UserError,
        [&](const brix::UserError& e) { EXPECT_THAT(e.what(), HasSubstr("missing")); });
}

// Every line gets the prefix, nesting adds four spaces, a confidential value becomes "********",
// keys keep their given order and non-ASCII text stays as it is.
TEST(DumpJsonTest, IndentedBlockWithSecretsMasked) {
    const brix::Value value = brix::Map{
        {"name", "Zoë"}, {"password", brix::Value::confidential("pw")}, {"list", brix::List{1, 2}}};
    EXPECT_EQ(dump_json(value, "> "),
              "> {\n"
              ">     \"name\": \"Zoë\",\n"
              ">     \"password\": \"********\",\n"
              ">     \"list\": [\n"
              ">         1,\n"
              ">         2\n"
              ">     ]\n"
              "> }");
}

// Strings are single-quoted, nested blocks go four spaces deeper than the prefix, "nested:" has no
// space after it, and the last line has no newline. An empty list is written inline as "[]".
TEST(DumpYamlTest, IndentedBlockWithSecretsMaskedAndNoTrailingWhiteSpace) {
    const brix::Value value =
        brix::Map{{"name", "Zoë"},
                  {"token", brix::Value::confidential("tk")},
                  {"nested", brix::Map{{"list", brix::List{1, "two"}}, {"empty", ""}}}};
    EXPECT_EQ(dump_yaml(value, "  "),
              "  name: 'Zoë'\n"
              "  token: '********'\n"
              "  nested:\n"
              "      list:\n"
              "          - 1\n"
              "          - 'two'\n"
              "      empty: ''");
    EXPECT_EQ(dump_yaml(brix::List{}), "[]");
}

}  // namespace
}  // namespace qv
