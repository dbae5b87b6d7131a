#include <windows.h>

#include "brix/os/file_lock.h"
#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"

namespace brix::os::file_lock_native {
namespace {

// Windows byte-range locks also stop other handles' reads and writes of the
// range: one byte far beyond any log file's end is locked instead.
OVERLAPPED lock_range() {
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = 0x7fff'ffff;
    return where;
}

}  // namespace

File open(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error("cannot open file for locking", path);
    return File(handle, path);
}

void lock(const File& file) {
    OVERLAPPED where = lock_range();
    if (!LockFileEx(file.native(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where))
        throw_os_error("cannot lock file", file.path());
}

void unlock(const File& file) noexcept {
    OVERLAPPED where = lock_range();
    UnlockFileEx(file.native(), 0, 1, 0, &where);
}

}  // namespace brix::os::file_lock_native
