// A private temporary directory: made with a fresh unpredictable name that
// only this user can enter, marked as in use while the object lives, and
// removed with its content when the object goes. A run that is killed
// leaves its directory behind; remove_leftovers() lets a later run take
// away those that no live process still uses.
#pragma once

#include <filesystem>
#include <string>

namespace brix::os {

class PrivateTempDir {
  public:
    // Makes "<parent>/<prefix>XXXXXX" (XXXXXX random); `parent` defaults to
    // the system's temporary directory. Throws OsError naming the place.
    explicit PrivateTempDir(const std::string& prefix, const std::filesystem::path& parent = {});
    // Removes the directory with its content; a forked child that inherits
    // the object leaves it to its parent.
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Where a directory is made when no parent is given: the system's
    // temporary directory (TMPDIR; TMP or TEMP on Windows). Throws OsError
    // when there is none.
    static std::filesystem::path default_parent();

    // Removes the directories "<prefix>XXXXXX" in `parent` (as above) that
    // belong to this user and that no live process uses; returns how many.
    // Failures are passed over: what cannot be removed now stays for later.
    static int remove_leftovers(const std::string& prefix,
                                const std::filesystem::path& parent = {});

  private:
    std::filesystem::path path_;
    long owner_pid_ = 0;
#ifdef _WIN32
    void* in_use_ = nullptr;  // a handle on the directory that others may not delete through
#else
    int in_use_ = -1;  // the directory, locked
#endif
};

}  // namespace brix::os
