// Whether there is room to write below a directory, asked before any work
// starts, so that a run that could not finish is refused with one clear
// message instead of failing file by file: the directory (or, while it does
// not exist yet, its nearest existing parent) must let this user make files
// there, and its file system must have room for what is to be written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brix {

class Room {
  public:
    // Looks once at the place where `target` (an absolute directory path
    // that need not exist) is or would be made. Never throws for what it
    // finds there: a place that can't be looked at can't be written either.
    explicit Room(const std::filesystem::path& target);

    // The directory looked at: `target`, or its nearest existing parent.
    const std::filesystem::path& directory() const { return directory_; }
    // Whether this user may make files there.
    bool writable() const { return !unwritable_; }
    // The bytes a file of `size` bytes takes there: whole blocks.
    std::uint64_t footprint(std::uint64_t size) const;
    std::uint64_t block_size() const { return block_size_; }
    // Whether `bytes` more fit there (true when the free space is unknown).
    bool holds(std::uint64_t bytes) const;

    // Throws brix::UserError "Cannot write to /x: Permission denied" unless
    // writable().
    void check_writable() const;
    // Throws brix::UserError "Not enough free space in /x: 638 MB needed, 40
    // MB free" unless holds(bytes).
    void check_holds(std::uint64_t bytes) const;

  private:
    std::filesystem::path directory_;
    std::optional<std::string> unwritable_;  // the reason
    std::optional<std::uint64_t> available_;
    std::uint64_t block_size_ = 1;
};

// A byte count for people, in units of 1024 under the names Windows gives
// them: "1 byte", "512 bytes", "4.2 KB", "638 MB", "1.5 GB"; one decimal
// below 10 of a unit. Rounded up when `round_up`, else down, so that a need
// shown beside a free space never looks smaller than it is, nor the space
// larger.
std::string format_bytes(std::uint64_t bytes, bool round_up);

}  // namespace brix
