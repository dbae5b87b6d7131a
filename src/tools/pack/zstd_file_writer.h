// Writes a zstd file as independent frames of a fixed size, each stating its
// size and carrying a checksum, so that the decoder can decode the frames in
// parallel, each in one call into a buffer of its size. Frames are
// compressed on several threads and written in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "tools/pack/compressed_output.h"

namespace valdex::pack {

struct ZstdWriterOptions {
    // Decoded bytes per frame. Frames are independent: larger frames compress
    // better (on the benchmark payload, 16 MiB frames are 5% smaller than
    // 8 MiB ones, 32 MiB ones no smaller), smaller ones decode on more cores
    // with less memory each. The installer decodes a frame of up to a
    // third of its 48 MiB budget whole, on a worker thread (ZstdDecoder).
    std::size_t frame_size = 16 * 1024 * 1024;
    int level = 19;
    unsigned threads = 0;  // 0: one per core
};

class ZstdFileWriter final : public CompressedWriter {
  public:
    // Creates (or truncates) `file`; throws brix::UserError naming it.
    explicit ZstdFileWriter(const std::filesystem::path& file, ZstdWriterOptions options = {});
    ~ZstdFileWriter() override;
    ZstdFileWriter(const ZstdFileWriter&) = delete;
    ZstdFileWriter& operator=(const ZstdFileWriter&) = delete;

    void write(const void* data, std::size_t size) override;
    void finish() override;
    // Each frame's start.
    std::vector<DecodeStart> decode_starts() const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex::pack
