#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "brix/os/eintr_posix.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/temp_dir.h"
#include "brix/os/temp_dir_names.h"

namespace brix::os {

namespace {
// The directory `path` opened and locked (a lock that ends with the
// process), or -1 when a live process holds its lock already.
int open_locked(const std::filesystem::path& path) {
    const int fd = retry_on_eintr(
        [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

PrivateTempDir::PrivateTempDir(const std::string& prefix, const std::filesystem::path& parent)
    : owner_pid_(process_id()) {
    std::string pattern = (temp_parent(parent) / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))  // mode 0700, a name nobody could have prepared
        throw_os_error("cannot create temporary directory", pattern);
    path_ = pattern;
    in_use_ = open_locked(path_);
}

PrivateTempDir::~PrivateTempDir() {
    if (process_id() != owner_pid_) return;
    std::error_code ignored;  // nothing sensible is left to do when removal fails at exit
    std::filesystem::remove_all(path_, ignored);
    if (in_use_ >= 0) ::close(in_use_);
}

bool remove_if_unused(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const int fd = open_locked(path);
    if (fd < 0) return false;  // in use, or gone meanwhile
    // Removed while locked, so that another run cleaning up passes it by.
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    ::close(fd);
    return !failed;
}

}  // namespace brix::os
