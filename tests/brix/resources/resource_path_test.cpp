#include "brix/resources/resource_path.h"

#include <gtest/gtest.h>

#include "brix/os/process.h"
#include "brix/textfile/exe_filename.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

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

// Beside a plain program a resource is the file below its resource
// directory; one that is missing fails where it is read, and not as a user
// error (a directory installer without its manifest is broken).
TEST_F(ResourcePathTest, ResourcesOfAPlainProgramAreItsResourceDirectorysFiles) {
    const valdex::testing::TempDir tmp;
    valdex::testing::write_file(tmp / ".valdex/_velnor/manifest.json", "{}");
    textfile::override_exe_filename_for_tests(tmp / "valdex");
    EXPECT_EQ(read_resource(".valdex", "_velnor/manifest.json"), "{}");
    EXPECT_EQ(resource_file(".valdex", "_velnor/payload.tar.xz"),
              tmp.path() / ".valdex" / "_velnor" / "payload.tar.xz");
    EXPECT_THROW(read_resource(".valdex", "_velnor/absent"), fs::filesystem_error);
}

}  // namespace
}  // namespace brix::resources
