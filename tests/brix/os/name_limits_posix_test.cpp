#include <gtest/gtest.h>

#include "brix/os/name_limits.h"
#include "support/temp_dir.h"

namespace brix::os {
namespace {

// The path is what the system is given, links and all; a separator at the
// end adds nothing, and the root counts as nothing before the separator
// that follows it.
TEST(NameLimitsTest, DirectoryLengthIsThePathAsGiven) {
    valdex::testing::TempDir tmp;
    std::filesystem::create_directory_symlink("/usr/share", tmp / "link");
    const std::size_t tmp_length = tmp.path().native().size();
    EXPECT_EQ(native_dir_length(tmp / "link"), tmp_length + 5);
    EXPECT_EQ(native_dir_length(tmp / "not/yet/"), tmp_length + 8);
    EXPECT_EQ(native_dir_length("/"), 0u);
    EXPECT_STREQ(native_name_limits().system, "Linux");
}

}  // namespace
}  // namespace brix::os
