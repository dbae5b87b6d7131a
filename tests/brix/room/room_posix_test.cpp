// What the room check says of a directory that this user may not write in
// (the check runs as nobody when the tests run as root, whom permissions do
// not bind).
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <string>

#include "brix/errors/user_error.h"
#include "brix/room/room.h"

namespace brix {
namespace {

namespace fs = std::filesystem;

TEST(RoomPosixTest, UnwritableDirectoryIsRefusedWithTheSystemsReason) {
    const valdex::testing::TempDir tmp;
    const fs::path locked = tmp.path() / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const int status = valdex::testing::run_in_child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
        const Room room(locked / "dest");
        if (room.writable()) return 3;
        try {
            room.check_writable();
        } catch (const UserError& e) {
            return std::string(e.what()) ==
                           "Cannot write to " + locked.string() + ": Permission denied"
                       ? 0
                       : 4;
        }
        return 5;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace brix
