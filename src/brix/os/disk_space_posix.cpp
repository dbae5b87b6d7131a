#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "brix/os/disk_space.h"
#include "brix/os/eintr_posix.h"
#include "brix/os/os_error.h"

namespace brix::os {

DiskSpace disk_space(const std::filesystem::path& dir) {
    struct statvfs st {};
    if (retry_on_eintr([&] { return ::statvfs(dir.c_str(), &st); }) != 0)
        throw_os_error("cannot get the free space of", dir);
    // f_bavail leaves out the blocks reserved for root; f_frsize is the unit
    // of both counts (f_bsize is only the preferred size of a transfer).
    const std::uint64_t block = st.f_frsize ? st.f_frsize : st.f_bsize;
    return {static_cast<std::uint64_t>(st.f_bavail) * block, block ? block : 1};
}

void check_can_create_in(const std::filesystem::path& dir) {
    // The effective user's rights, as the system applies them to the calls
    // that make files (ACLs and read-only mounts included).
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw_os_error("cannot write to", dir);
}

}  // namespace brix::os
