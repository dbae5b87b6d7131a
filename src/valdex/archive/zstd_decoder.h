// Streaming zstd decoding of a file, ahead of its reader. The packer writes
// independent frames of a few MiB that state their size: the thread that
// reads the file splits it into frames, and worker threads decode one frame
// each, in one call, into a buffer of the frame's size; the reader takes the
// frames in file order. A frame that does not state its size, or is too
// large for the memory budget, is decoded piece by piece on the reading
// thread instead (a file made by another zstd writer). Frames read and not
// yet taken never hold more than the memory budget, whatever the cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "valdex/archive/archive_decoder.h"
#include "valdex/archive/archive_input.h"

namespace valdex {

struct ZstdDecoderOptions {
    unsigned threads = 0;  // frames decoded at once; 0: one per core
    // Compressed and decoded bytes of the frames read and not yet taken;
    // also bounds the window of a frame decoded piecewise. Frames of up to a
    // third of it are decoded whole: the packer's 16 MiB frames, two at a
    // time (one taken by the reader, one decoding), which on two cores keeps
    // decoding ahead of writing.
    std::uint64_t memory_limit = 48ull * 1024 * 1024;
    std::size_t piece_size = 1024 * 1024;  // bytes handed out per call for frames decoded piecewise
    // What to read of the file when decoding starts within it (see
    // decoding_start.h); empty: the whole file.
    std::vector<InputPiece> pieces = {};
};

class ZstdDecoder final : public ArchiveDecoder {
  public:
    // Starts decoding `file` (see open_archive).
    explicit ZstdDecoder(std::shared_ptr<brix::os::File> file, ZstdDecoderOptions options = {});
    // Stops decoding (whatever is left of the file is never decoded).
    ~ZstdDecoder() override;
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    std::span<const std::byte> next() override;
    std::uint64_t compressed_bytes_read() const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex
