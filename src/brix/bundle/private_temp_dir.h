// A directory only this user can enter (mode 0700), made with a fresh
// unpredictable name in the system's temporary directory and removed with
// its content when the object goes. A forked child that inherits the object
// leaves the directory to its parent.
#pragma once

#include <filesystem>
#include <string>

namespace brix::bundle {

class PrivateTempDir {
  public:
    // Makes "<temporary directory>/<prefix>XXXXXX"; throws brix::UserError
    // naming the place when that fails.
    explicit PrivateTempDir(const std::string& prefix);
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    long owner_pid_;
};

}  // namespace brix::bundle
