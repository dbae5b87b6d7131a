// The room a file system leaves in one of its directories, looked at
// before anything is written there: how many more bytes this user may put
// there and in what blocks they are counted, and whether this user may make
// files there at all.
#pragma once

#include <cstdint>
#include <filesystem>

namespace brix::os {

struct DiskSpace {
    std::uint64_t available = 0;   // bytes this user may still fill (quotas and reserves off)
    std::uint64_t block_size = 1;  // the unit a file's bytes are allocated in
};

// The space of the file system that holds the existing directory `dir`.
// Throws OsError "cannot get the free space of".
DiskSpace disk_space(const std::filesystem::path& dir);

// Throws OsError "cannot write to" `dir` with the system's reason
// ("Permission denied", "Read-only file system") when this user cannot make
// files and directories in the existing directory `dir`. POSIX asks the
// system without writing anything; Windows, whose access rules only the
// system itself can apply, makes a hidden file there that goes as soon as
// it is closed.
void check_can_create_in(const std::filesystem::path& dir);

}  // namespace brix::os
