// Streaming xz decoding of a file, ahead of its reader: a thread of its own
// decodes into a small ring of buffers while the caller consumes earlier
// ones, so decoding never waits for the caller's writing. That thread drives
// liblzma's multi-threaded decoder: the blocks of a multi-block file are
// decoded on its worker threads; a single-block file is decoded on the
// decoding thread itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "valdex/archive/archive_decoder.h"
#include "valdex/archive/archive_input.h"

namespace valdex {

struct XzDecoderOptions {
    unsigned threads = 0;                              // 0: one per core
    std::uint64_t memory_limit = 96ull * 1024 * 1024;  // above it, decode on one thread
    std::size_t output_buffer_size = 1024 * 1024;      // bytes handed out per call at most
    std::size_t buffers_ahead = 4;                     // decoded buffers kept ready, at least 2
    // What to read of the file when decoding starts within it (see
    // decoding_start.h); empty: the whole file.
    std::vector<InputPiece> pieces = {};
};

class XzDecoder final : public ArchiveDecoder {
  public:
    // Starts decoding `file` (see open_archive).
    explicit XzDecoder(std::shared_ptr<brix::os::File> file, XzDecoderOptions options = {});
    // Stops decoding (whatever is left of the file is never decoded).
    ~XzDecoder() override;
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    std::span<const std::byte> next() override;
    std::uint64_t compressed_bytes_read() const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex
