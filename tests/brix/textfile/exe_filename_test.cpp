/*
 * Checks that exe_filename reports argument zero unchanged and that default_app_name is its stem,
 * using a test hook that replaces the file name; the fixture clears that hook after each test so
 * later tests see the real value again.
 */
#include "brix/textfile/exe_filename.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brix::textfile {
namespace {

class ExeFilenameTest : public testing::Test {
  protected:
    void TearDown() override { override_exe_filename_for_tests(std::nullopt); }
};

TEST_F(ExeFilenameTest, IsArgumentZeroAsGiven) {
    // The kernel's copy of this process's command line starts with argument zero.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    if (!cmdline) GTEST_SKIP() << "no /proc here";
    std::string argv0;
    // The file holds NUL-terminated arguments, so reading up to the first NUL gives argument zero.
    std::getline(cmdline, argv0, '\0');
    EXPECT_EQ(exe_filename(), std::filesystem::path(argv0));
    EXPECT_EQ(default_app_name(), std::filesystem::path(argv0).stem().string());
}

TEST_F(ExeFilenameTest, TheApplicationNameIsTheStemAndIsKept) {
    override_exe_filename_for_tests("C:/tools/valdex.exe");
    EXPECT_EQ(default_app_name(), "valdex");
    // Equal addresses show that both calls return the same stored string.
    EXPECT_EQ(&default_app_name(), &default_app_name());
    override_exe_filename_for_tests("valdex");
    EXPECT_EQ(exe_filename(), std::filesystem::path("valdex"));
    EXPECT_EQ(exe_filename().parent_path(), std::filesystem::path());  // the current directory
    EXPECT_EQ(default_app_name(), "valdex");
}

}  // namespace
}  // namespace brix::textfile
