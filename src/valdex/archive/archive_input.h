// The compressed file a decoder reads: opened once with the engine's message
// and shared by whatever reads it (positional reads only), read with a count of the bytes taken so
// far (safe to ask from any thread), and the one form of a decoding error, naming the file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brix/os/file.h"

namespace valdex {

// The reason a decoder gives when the file ends before its data does.
inline constexpr const char* TRUNCATED_REASON = "unexpected end of input: the file is truncated";

// A part of what a decoder reads when it starts within a file: a range of
// the file, or bytes made to stand in for a part of it (a rebuilt xz index).
struct InputPiece {
    std::uint64_t offset = 0;  // in the file
    std::uint64_t size = 0;    // bytes of the file from there
    std::string made = {};     // when not empty, these bytes instead
};

// Opens the archive `file` for reading; throws ArchiveError naming it when
// it cannot be opened.
std::shared_ptr<brix::os::File> open_archive(const std::filesystem::path& file);

class ArchiveInput {
  public:
    // Reads `file` (see open_archive): `pieces` one after the other, or,
    // without them, the whole file from its start.
    explicit ArchiveInput(std::shared_ptr<brix::os::File> file,
                          std::vector<InputPiece> pieces = {});

    // Up to `size` bytes into `buffer`; 0 at the end of the file. Throws
    // ArchiveError naming the file for a read error.
    std::size_t read(void* buffer, std::size_t size);

    // Bytes read so far.
    std::uint64_t bytes_read() const { return bytes_read_.load(std::memory_order_relaxed); }

    // Throws ArchiveError "Cannot decompress FILE: REASON" with `cause`.
    [[noreturn]] void fail(const std::string& reason, std::exception_ptr cause = nullptr) const;

  private:
    std::shared_ptr<brix::os::File> file_;
    std::uint64_t position_ = 0;  // of a read of the whole file
    std::atomic<std::uint64_t> bytes_read_{0};
    std::vector<InputPiece> pieces_;
    std::size_t piece_ = 0;         // the piece being read
    std::uint64_t piece_done_ = 0;  // its bytes read
};

}  // namespace valdex
