// An advisory lock on a file, shared between the processes that take it
// through this class: one holds it at a time, the others wait. It guards
// files that several runs write and rename (rotating log files); it does
// not keep away a program that ignores it.
//
// The lock follows the name, not the file: when another process renamed or
// deleted the file while this one waited, the file now at the name is
// opened (made empty when missing) and locked instead.
#pragma once

#include <cstdint>
#include <filesystem>

#include "brix/os/file.h"

namespace brix::os {

class FileLock {
  public:
    // Opens nothing yet.
    explicit FileLock(std::filesystem::path path);
    // Lets go of the lock.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until this process holds the lock on the file the path leads to
    // now and returns that file's status: its identity (callers compare it
    // with the file they write to, to notice that it was replaced) and its
    // size as all writers left it. Throws OsError naming the file when it
    // cannot be opened or locked.
    FileStatus lock();
    void unlock() noexcept;
    bool locked() const { return locked_; }

  private:
    std::filesystem::path path_;
    File file_;
    FileIdentity identity_;  // of the open file_, which never changes
    bool locked_ = false;
};

// The system calls under FileLock, for each platform.
namespace file_lock_native {
// Opens `path` for locking only, making it when missing (never truncating).
File open(const std::filesystem::path& path);
// Waits for the lock on the whole file / lets go of it.
void lock(const File& file);
void unlock(const File& file) noexcept;
}  // namespace file_lock_native

}  // namespace brix::os
