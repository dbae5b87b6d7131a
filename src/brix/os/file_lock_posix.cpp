#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "brix/os/eintr_posix.h"
#include "brix/os/file_lock.h"
#include "brix/os/os_error.h"

namespace brix::os::file_lock_native {

File open(const std::filesystem::path& path) {
    const int fd =
        retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666); });
    if (fd < 0) throw_os_error("cannot open file for locking", path);
    return File(fd, path);
}

// flock, not fcntl: its locks belong to the open file, so closing another
// handle of the same file (a log stream reopened) does not drop them, and
// two threads of one process with their own handles exclude each other.
void lock(const File& file) {
    if (retry_on_eintr([&] { return ::flock(file.native(), LOCK_EX); }) != 0)
        throw_os_error("cannot lock file", file.path());
}

void unlock(const File& file) noexcept {
    ::flock(file.native(), LOCK_UN);
}

}  // namespace brix::os::file_lock_native
