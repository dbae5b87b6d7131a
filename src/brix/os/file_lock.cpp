#include "brix/os/file_lock.h"

#include <utility>

namespace brix::os {

FileLock::FileLock(std::filesystem::path path) : path_(std::move(path)) {}

FileLock::~FileLock() {
    unlock();
}

FileIdentity FileLock::lock() {
    for (;;) {
        if (!file_.is_open()) file_ = file_lock_native::open(path_);
        file_lock_native::lock(file_);
        locked_ = true;
        const FileIdentity held = file_.status().identity;
        const auto named = try_file_status(path_);
        if (named && named->identity == held) return held;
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
