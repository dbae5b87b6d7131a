#include <gtest/gtest.h>

#include "brix/os/directory.h"
#include "brix/os/name_limits.h"
#include "brix/os/utf8_path.h"
#include "brix/os/wide_text_win.h"
#include "support/temp_dir.h"

namespace brix::os {
namespace {

// The long form counts ("\\?\" and all), from the real place of what exists
// and as given below it; a separator at the end adds nothing.
TEST(NameLimitsTest, DirectoryLengthIsTheLongPathBelowWhatExists) {
    valdex::testing::TempDir tmp;
    const std::wstring real = long_path(Directory::open(tmp.path()).real_path());
    EXPECT_EQ(native_dir_length(tmp.path()), real.size());
    EXPECT_EQ(native_dir_length(tmp.path() / utf8_path("not\\yet\\")), real.size() + 8);
    EXPECT_EQ(native_dir_length(tmp.path() / utf8_path("\u00e9t\u00e9/\U0001F600")),
              real.size() + 1 + 3 + 1 + 2);
    EXPECT_EQ(native_dir_length("C:\\"), 6u);
    EXPECT_STREQ(native_name_limits().system, "Windows");
}

}  // namespace
}  // namespace brix::os
