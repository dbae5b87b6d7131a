// Crash-safe replacement of one file: the content goes to a temporary
// sibling, which gets its modification time and is then renamed over the
// target. Until `commit` the target is untouched; a replacement that is
// abandoned (an error, Ctrl+C) removes its temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace valdex {

// A file's device and inode number.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class ReplacementFile {
  public:
    // Creates the temporary sibling of `target`; `executable` gives it the
    // execute bits (under the process's umask). Throws DestinationError.
    explicit ReplacementFile(std::filesystem::path target, bool executable = false);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Writes `size` bytes at `offset` (members may have holes). Throws
    // DestinationError naming the target (a full disk, a file size limit).
    void write_at(const void* data, std::size_t size, std::uint64_t offset);

    // Sets the final size (extends with a hole when the last bytes were
    // never written), gives the modification time `mtime_ns` (nanoseconds
    // since the epoch; none keeps the current one; the access time is left
    // alone) and renames the file over the target. Returns the file's
    // identity, which tells whether the target is later replaced.
    FileIdentity commit(std::uint64_t size, std::optional<std::int64_t> mtime_ns);

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temp_; }

  private:
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    std::uint64_t end_ = 0;  // one past the last byte written
};

}  // namespace valdex
