/*
 * Checks on POSIX that the user and site directories of an app follow the XDG variables, and fall
 * back to defaults under HOME or to fixed system paths when a variable is unset, relative or
 * empty. XdgTest saves the listed variables in SetUp, and each case replaces them all through set.
 * TearDown puts the saved values back and unsets those the process did not have, so one case
 * cannot leak into another or into later tests.
 */
#include "brix/app/app_dirs.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace brix::app {
namespace {

namespace fs = std::filesystem;

// SetUp, set and TearDown act on exactly these names. A variable a case depends on but that is not
// listed here would keep the process's own value.
const char* const VARIABLES[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                 "XDG_DATA_HOME", "XDG_DATA_DIRS",   "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME"};

// Sets the variables of one case and restores the process's own afterwards.
class XdgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : VARIABLES) {
            if (const char* value = getenv(name)) saved_[name] = value;
        }
    }
    void TearDown() override {
        for (const char* name : VARIABLES) {
            const auto it = saved_.find(name);
            if (it == saved_.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
    }
    static void set(const std::map<std::string, std::string>& values) {
        // Clearing first makes a variable the case does not name absent rather than inherited.
        for (const char* name : VARIABLES) unsetenv(name);
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    std::map<std::string, std::string> saved_;
};

TEST_F(XdgTest, DirectoriesFollowTheVariablesOrTheirDefaults) {
    // The expected paths carry the version as their last segment and never hold the second member.
    const AppDirsId app{"valdex", "Velnor", "1.2"};
    set({{"HOME", "/home/u"}});
    EXPECT_EQ(user_config_dir(app), fs::path("/home/u/.config/valdex/1.2"));
    EXPECT_EQ(site_config_dir(app), fs::path("/etc/xdg/valdex/1.2"));
    EXPECT_EQ(user_data_dir(app), fs::path("/home/u/.local/share/valdex/1.2"));
    EXPECT_EQ(site_data_dir(app), fs::path("/usr/local/share/valdex/1.2"));
    EXPECT_EQ(user_cache_dir(app), fs::path("/home/u/.cache/valdex/1.2"));
    EXPECT_EQ(site_cache_dir(app), fs::path("/var/cache/valdex/1.2"));
    EXPECT_EQ(user_log_dir(app), fs::path("/home/u/.local/state/valdex/1.2/log"));
    EXPECT_EQ(site_log_dir(app), fs::path("/var/log/valdex/1.2"));
    EXPECT_EQ(home_dir(), fs::path("/home/u"));

    set({{"HOME", "/home/u"},
         {"XDG_CONFIG_HOME", "/cfg"},
         {"XDG_CONFIG_DIRS", "relative:/etc/one:/etc/two"},
         {"XDG_DATA_HOME", "not/absolute"},
         {"XDG_DATA_DIRS", ""},
         {"XDG_CACHE_HOME", "/cache"},
         {"XDG_STATE_HOME", "/state"}});
    const AppDirsId bare{"valdex", "", std::nullopt};
    EXPECT_EQ(user_config_dir(bare), fs::path("/cfg/valdex"));
    // Of "relative:/etc/one:/etc/two", the relative entry is passed over and the first absolute
    // one is taken.
    EXPECT_EQ(site_config_dir(bare), fs::path("/etc/one/valdex"));
    // The relative XDG_DATA_HOME and the empty XDG_DATA_DIRS both give the defaults.
    EXPECT_EQ(user_data_dir(bare), fs::path("/home/u/.local/share/valdex"));
    EXPECT_EQ(site_data_dir(bare), fs::path("/usr/local/share/valdex"));
    EXPECT_EQ(user_cache_dir(bare), fs::path("/cache/valdex"));
    EXPECT_EQ(user_log_dir(bare), fs::path("/state/valdex/log"));
}

// With HOME unset, home_dir still yields an absolute path.
TEST_F(XdgTest, HomeComesFromThePasswordDatabaseWithoutHome) {
    set({});
    EXPECT_TRUE(home_dir().is_absolute());
}

}  // namespace
}  // namespace brix::app
