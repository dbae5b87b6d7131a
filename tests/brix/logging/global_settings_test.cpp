/*
 * Tests the process-wide logging settings: the level and the log file name each keep the first
 * value set and ignore later ones. Without an explicit file name, the name is taken from the
 * executable path function. A fixture resets these settings around each test so no value carries
 * over between tests.
 */
#include "brix/logging/global_settings.h"

#include <gtest/gtest.h>

#include "brix/errors/error.h"

namespace brix::logging {
namespace {

class GlobalSettings : public ::testing::Test {
  protected:
    // Resetting both before and after keeps a setting made here, or by any other test, from
    // reaching the next one.
    void SetUp() override { reset_global_settings_for_tests(); }
    void TearDown() override { reset_global_settings_for_tests(); }
};

TEST_F(GlobalSettings, FirstLevelStays) {
    EXPECT_EQ(level(), std::nullopt);
    set_logging_level("INFO");
    set_logging_level("DEBUG");
    EXPECT_EQ(level(), "INFO");
}

TEST_F(GlobalSettings, FirstLogFilenameStays) {
    set_log_filename(std::filesystem::path("/logs/first.log"));
    set_log_filename(std::filesystem::path("/logs/second.log"));
    set_log_filename();
    EXPECT_EQ(log_filename(), "/logs/first.log");
}

TEST_F(GlobalSettings, WithoutANameTheExecutablesPathEndsInLog) {
    // Without a name and without an executable path function there is nothing to derive from, so
    // the call throws and nothing is stored.
    EXPECT_THROW(set_log_filename(), brix::ValueError);
    EXPECT_EQ(log_filename(), std::nullopt);
    set_executable_path_function([] { return std::filesystem::path("/opt/tool/valdex.exe"); });
    // The executable's path with its extension replaced by .log becomes the file name.
    set_log_filename();
    EXPECT_EQ(log_filename(), "/opt/tool/valdex.log");
    set_log_filename(std::filesystem::path("/other.log"));
    // The derived name counts as the first setting, so the later explicit name is ignored.
    EXPECT_EQ(log_filename(), "/opt/tool/valdex.log");
}

}  // namespace
}  // namespace brix::logging
