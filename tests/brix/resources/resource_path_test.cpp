#include "brix/resources/resource_path.h"

#include <gtest/gtest.h>

#include "brix/os/process.h"
#include "brix/textfile/exe_filename.h"

namespace brix::resources {
namespace {

namespace fs = std::filesystem;

class ResourcePathTest : public testing::Test {
  protected:
    void TearDown() override { textfile::override_exe_filename_for_tests(std::nullopt); }
};

TEST_F(ResourcePathTest, ResourcesLieBesideTheProgramAsInvoked) {
    textfile::override_exe_filename_for_tests("tools/valdex");
    EXPECT_EQ(get_resource_path(".valdex"), fs::path("tools/.valdex"));
    EXPECT_EQ(resource_path_beside("/opt/v/valdex", ".valdex"), fs::path("/opt/v/.valdex"));
}

TEST_F(ResourcePathTest, AProgramFoundThroughPathUsesItsRealLocation) {
    const fs::path running = os::executable_path();
    EXPECT_TRUE(running.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(running));
    textfile::override_exe_filename_for_tests("valdex");
    EXPECT_EQ(get_resource_path(".valdex"), running.parent_path() / ".valdex");
}

}  // namespace
}  // namespace brix::resources
