#include "brix/resources/resource_path.h"

#include <gtest/gtest.h>

#include "brix/os/process.h"

namespace brix::resources {
namespace {

namespace fs = std::filesystem;

class ResourcePathTest : public testing::Test {
  protected:
    void TearDown() override { reset_exe_filename_for_tests(); }
};

TEST_F(ResourcePathTest, ResourcesLieBesideTheProgramAsInvoked) {
    set_exe_filename("tools/valdex");
    EXPECT_EQ(get_resource_path(".valdex"), fs::path("tools/.valdex"));
    EXPECT_EQ(resource_path_beside("/opt/v/valdex", ".valdex"), fs::path("/opt/v/.valdex"));
}

TEST_F(ResourcePathTest, AProgramFoundThroughPathUsesItsRealLocation) {
    const fs::path running = os::executable_path();
    EXPECT_TRUE(running.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(running));
    set_exe_filename("valdex");
    EXPECT_EQ(get_resource_path(".valdex"), running.parent_path() / ".valdex");
    reset_exe_filename_for_tests();
    EXPECT_EQ(exe_filename(), running);
}

}  // namespace
}  // namespace brix::resources
