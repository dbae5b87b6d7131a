#include "brix/os/file_lock.h"

#include <utility>

namespace brix::os {

FileLock::FileLock(std::filesystem::path path) : path_(std::move(path)) {}

FileLock::~FileLock() {
    unlock();
}

FileStatus FileLock::lock() {
    // Two system calls besides the lock's own: a logging run takes it for
    // every record.
    for (;;) {
        if (!file_.is_open()) {
            file_ = file_lock_native::open(path_);
            identity_ = file_.status().identity;
        }
        file_lock_native::lock(file_);
        locked_ = true;
        const auto named = try_file_status(path_);
        if (named && named->identity == identity_) return *named;
        // Renamed or deleted while this process waited: the lock guards the
        // file at the name, so take that one's.
        unlock();
        file_ = File();
    }
}

void FileLock::unlock() noexcept {
    if (!locked_) return;
    file_lock_native::unlock(file_);
    locked_ = false;
}

}  // namespace brix::os
