/*
 * Feeds uncompressed bytes through liblzma's multi-threaded stream encoder into a
 * CompressedOutput, using one output buffer that is written out whenever the encoder fills it or
 * ends the stream. The constructor starts the encoder; write runs it until all the bytes given are
 * taken; finish drains it to the end of the stream and closes the file, so it comes last.
 */
#include "tools/pack/xz_file_writer.h"
#include "brix/os/process.h"

#include <lzma.h>

#include <string>
#include <vector>

namespace valdex::pack {

namespace {
constexpr std::size_t OUTPUT_BUFFER_SIZE = 1024 * 1024;
}

struct XzFileWriter::State {
    explicit State(const std::filesystem::path& file) : output_file(file) {}

    CompressedOutput output_file;
    lzma_stream stream = LZMA_STREAM_INIT;
    std::vector<std::uint8_t> output = std::vector<std::uint8_t>(OUTPUT_BUFFER_SIZE);

    ~State() { lzma_end(&stream); }

    void flush_output() {
        // The bytes produced since the last flush are the buffer's size less what is still free:
        // with a 1 MiB buffer and avail_out 0, all of it.
        output_file.write(output.data(), output.size() - stream.avail_out);
        stream.next_out = output.data();
        stream.avail_out = output.size();
    }

    // Runs the encoder until it has taken all input (or, finishing, until the end).
    void code(lzma_action action) {
        for (;;) {
            const lzma_ret ret = lzma_code(&stream, action);
            if (ret != LZMA_OK && ret != LZMA_STREAM_END)
                output_file.fail("xz encoder error " + std::to_string(static_cast<int>(ret)));
            // A full buffer must be emptied before lzma_code can produce more, and the end of the
            // stream leaves a last partial buffer to write.
            if (stream.avail_out == 0 || ret == LZMA_STREAM_END) flush_output();
            if (ret == LZMA_STREAM_END) return;
            // Running, output left in the buffer waits for a later call; finishing loops until
            // LZMA_STREAM_END instead.
            if (action == LZMA_RUN && stream.avail_in == 0) return;
        }
    }
};

XzFileWriter::XzFileWriter(const std::filesystem::path& file, XzWriterOptions options)
    : state_(std::make_unique<State>(file)) {
    lzma_mt mt{};
    mt.threads = options.threads ? options.threads : brix::os::usable_cpu_count();
    // So the encoder is never asked for zero threads, even when no usable CPU is counted.
    if (mt.threads == 0) mt.threads = 1;
    mt.block_size = options.block_size;
    // No timeout: lzma_code waits for the worker threads instead of returning without progress.
    mt.timeout = 0;
    mt.preset = options.preset;
    mt.check = LZMA_CHECK_CRC64;
    const lzma_ret ret = lzma_stream_encoder_mt(&state_->stream, &mt);
    if (ret != LZMA_OK)
        state_->output_file.fail("cannot start the xz encoder (" + std::to_string(ret) + ")");
    state_->stream.next_out = state_->output.data();
    state_->stream.avail_out = state_->output.size();
}

XzFileWriter::~XzFileWriter() = default;

void XzFileWriter::write(const void* data, std::size_t size) {
    state_->stream.next_in = static_cast<const std::uint8_t*>(data);
    state_->stream.avail_in = size;
    state_->code(LZMA_RUN);
}

void XzFileWriter::finish() {
    // Finishing takes no further input, only what the encoder still holds.
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
    state_->code(LZMA_FINISH);
    state_->output_file.close();
}

}  // namespace valdex::pack
