// The compressed file a decoder reads: opened with the engine's message,
// read with a count of the bytes taken so far (safe to ask from any thread),
// and the one form of a decoding error, naming the file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "brix/os/file.h"

namespace valdex {

// The reason a decoder gives when the file ends before its data does.
inline constexpr const char* TRUNCATED_REASON = "unexpected end of input: the file is truncated";

class ArchiveInput {
  public:
    // Opens `file`; throws ArchiveError naming it when it cannot be opened.
    explicit ArchiveInput(const std::filesystem::path& file);

    // Up to `size` bytes into `buffer`; 0 at the end of the file. Throws
    // ArchiveError naming the file for a read error.
    std::size_t read(void* buffer, std::size_t size);

    // Bytes read so far.
    std::uint64_t bytes_read() const { return bytes_read_.load(std::memory_order_relaxed); }

    // Throws ArchiveError "Cannot decompress FILE: REASON" with `cause`.
    [[noreturn]] void fail(const std::string& reason, std::exception_ptr cause = nullptr) const;

  private:
    std::filesystem::path path_;
    brix::os::File file_;
    std::atomic<std::uint64_t> bytes_read_{0};
};

}  // namespace valdex
