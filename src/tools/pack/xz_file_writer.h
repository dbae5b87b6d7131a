// Writes an xz file with liblzma's multi-threaded encoder in blocks of a
// fixed size, so that the decoder can later decode the blocks in parallel
// and needs memory for a few blocks only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "tools/pack/compressed_output.h"

namespace valdex::pack {

struct XzWriterOptions {
    std::uint64_t block_size = 8ull * 1024 * 1024;
    unsigned threads = 0;  // 0: one per core
    std::uint32_t preset = 6;
};

class XzFileWriter final : public CompressedWriter {
  public:
    // Creates (or truncates) `file`; throws brix::UserError naming it.
    explicit XzFileWriter(const std::filesystem::path& file, XzWriterOptions options = {});
    ~XzFileWriter() override;
    XzFileWriter(const XzFileWriter&) = delete;
    XzFileWriter& operator=(const XzFileWriter&) = delete;

    void write(const void* data, std::size_t size) override;
    void finish() override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex::pack
