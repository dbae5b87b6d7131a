/*
 * Checks the in-process parser: parse_app_version and parse_pack_arguments, which throw UsageError
 * on bad input and return std::nullopt when --help is asked for.
 */
#include "tools/pack/pack_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace valdex::pack {
namespace {

using ::testing::HasSubstr;

TEST(PackOptions, VersionForms) {
    struct Case {
        const char* text;
        AppVersion expected;
    };
    const Case cases[] = {{"26.1", {26, 1, std::nullopt}},
                          {"26.1.beta", {26, 1, "beta"}},
                          {"26.1 beta 2", {26, 1, "beta 2"}},
                          {"1.0.", {1, 0, std::nullopt}}};
    for (const Case& c : cases) EXPECT_EQ(parse_app_version(c.text), c.expected) << c.text;
    // These are the same forms as in the command test, but here rejection is a UsageError.
    for (const char* bad : {"26", "a.1", "1.b", "-1.0", ".1", "1..2", ""})
        EXPECT_THROW(parse_app_version(bad), UsageError) << bad;
}

TEST(PackOptions, ParsesTheCommandLine) {
    // Options may come between and after the two directories; here --version takes a value that
    // sets the app version, and --name=Demo gives its value after '='.
    const auto options =
        parse_pack_arguments({"src", "--name=Demo", "out", "--version", "2.5", "--archive-type",
                              "7zip", "--bundle", "--exe", "/bin/valdex"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->src_dir, "src");
    EXPECT_EQ(options->out_dir, "out");
    EXPECT_EQ(options->app_name, "Demo");
    EXPECT_EQ(options->app_version, (AppVersion{2, 5, std::nullopt}));
    EXPECT_EQ(options->archive_kind, ArchiveKind::SevenZip);
    EXPECT_TRUE(options->bundle);
    EXPECT_EQ(options->exe, "/bin/valdex");

    // Without options the archive is TarXz and nothing is bundled.
    const auto defaults = parse_pack_arguments({"src", "out"});
    EXPECT_EQ(defaults->archive_kind, ArchiveKind::TarXz);
    EXPECT_FALSE(defaults->bundle);
    // --help yields no options, even before OUT_DIR is given.
    EXPECT_EQ(parse_pack_arguments({"src", "--help"}), std::nullopt);
}

TEST(PackOptions, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message need only appear as a substring of what().
    const Case cases[] = {{{"src"}, "SRC_DIR and OUT_DIR are needed"},
                          {{"a", "b", "c"}, "unexpected argument 'c'"},
                          {{"a", "b", "--archive-type", "zip"}, "invalid archive type 'zip'"},
                          {{"a", "b", "--name"}, "--name needs a value"},
                          {{"a", "b", "--name="}, "name is empty"},
                          {{"a", "b", "--bundle=yes"}, "unknown option --bundle=yes"},
                          {{"a", "b", "-x"}, "unknown option -x"}};
    for (const Case& c : cases) {
        // A call that returns counts as a failure; an exception of another type leaves the loop
        // and GoogleTest reports it against the whole test.
        try {
            parse_pack_arguments(c.args);
            ADD_FAILURE() << c.message;
        } catch (const UsageError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
}  // namespace valdex::pack
