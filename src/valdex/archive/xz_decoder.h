// Streaming xz decoding of a file with liblzma's multi-threaded decoder:
// the blocks of a multi-block file are decoded on worker threads while the
// caller consumes earlier output; a single-block file is decoded on one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace valdex {

struct XzDecoderOptions {
    unsigned threads = 0;                              // 0: one per core
    std::uint64_t memory_limit = 96ull * 1024 * 1024;  // above it, decode on one thread
    std::size_t output_buffer_size = 1024 * 1024;      // bytes handed out per call at most
};

class XzDecoder {
  public:
    // Opens `file`; throws ArchiveError naming it when it cannot be opened.
    explicit XzDecoder(const std::filesystem::path& file, XzDecoderOptions options = {});
    ~XzDecoder();
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    // The next decoded bytes, valid until the next call; empty at the end of
    // the stream. Throws ArchiveError naming the file for a read error, bad
    // data or a truncated file.
    std::span<const std::byte> next();

    // Compressed bytes read from the file so far.
    std::uint64_t compressed_bytes_read() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex
