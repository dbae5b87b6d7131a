/*
 * Cuts the written bytes into frames of options.frame_size, compresses each as an independent
 * checksummed zstd frame on its own thread, and writes them to the output in the order they were
 * cut, recording where each starts in compressed and decoded bytes. At most `threads` frames are
 * compressed at once: submit first writes the oldest, waiting for it, before it starts another.
 * finish submits the last partial frame and drains the queue, so decode_starts is complete only
 * after finish.
 */
#include "tools/pack/zstd_file_writer.h"
#include "brix/os/process.h"

#include <zstd.h>

#include <algorithm>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace valdex::pack {

namespace {
struct CCtxDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// One frame of `data`, or the reason it could not be made.
std::vector<char> compress_frame(const std::vector<char>& data, int level, std::string& error) {
    // A fresh context per frame, so threads share none.
    const std::unique_ptr<ZSTD_CCtx, CCtxDeleter> context(ZSTD_createCCtx());
    if (!context) {
        error = "out of memory";
        return {};
    }
    std::size_t ret = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    if (!ZSTD_isError(ret)) ret = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    // ZSTD_compressBound is the worst case, so the frame always fits; it is cut to its real size
    // below.
    std::vector<char> frame(ZSTD_compressBound(data.size()));
    if (!ZSTD_isError(ret))
        ret = ZSTD_compress2(context.get(), frame.data(), frame.size(), data.data(), data.size());
    if (ZSTD_isError(ret)) {
        error = std::string("zstd encoder error: ") + ZSTD_getErrorName(ret);
        return {};
    }
    frame.resize(ret);
    return frame;
}
}  // namespace

struct ZstdFileWriter::State {
    // Held by unique_ptr: the worker writes `error` through a pointer, which must stay valid while
    // the deque grows or shrinks.
    struct Frame {
        std::future<std::vector<char>> compressed;
        std::string error;
        std::size_t decoded_size = 0;
    };

    State(const std::filesystem::path& file, const ZstdWriterOptions& options)
        : output(file), options(options) {}

    CompressedOutput output;
    const ZstdWriterOptions options;
    unsigned threads = 1;
    std::vector<char> pending;  // bytes of the frame being gathered
    bool any_frame = false;
    std::deque<std::unique_ptr<Frame>> frames;  // being compressed, in file order
    std::vector<DecodeStart> starts;            // of the frames written
    DecodeStart next_start;                     // of the next frame to be written

    // A frame still compressing writes into its Frame, so none may be freed before its thread is
    // done, even when a failure left the queue full.
    ~State() {
        for (auto& frame : frames) frame->compressed.wait();
    }

    void write_oldest() {
        Frame& frame = *frames.front();
        // Blocks until this frame is compressed; only then is `error` settled.
        const std::vector<char> bytes = frame.compressed.get();
        if (!frame.error.empty()) output.fail(frame.error);
        output.write(bytes.data(), bytes.size());
        // With 8 MiB frames, a first frame compressed to 3 MiB records {0, 0} and moves the next
        // start to 3 MiB compressed, 8 MiB decoded.
        starts.push_back(next_start);
        next_start.compressed_offset += bytes.size();
        next_start.decoded_offset += frame.decoded_size;
        frames.pop_front();
    }

    // Starts compressing the gathered bytes as one frame.
    void submit() {
        // With threads 4 and four frames queued, the oldest is written before a fifth starts.
        if (frames.size() >= threads) write_oldest();
        auto frame = std::make_unique<Frame>();
        frame->decoded_size = pending.size();
        frame->compressed =
            std::async(std::launch::async,
                       [data = std::move(pending), level = options.level, error = &frame->error] {
                           return compress_frame(data, level, *error);
                       });
        frames.push_back(std::move(frame));
        // `pending` was moved into the task; clearing gives it a known empty state and the
        // reservation is made anew.
        pending.clear();
        pending.reserve(options.frame_size);
        any_frame = true;
    }
};

ZstdFileWriter::ZstdFileWriter(const std::filesystem::path& file, ZstdWriterOptions options)
    : state_(std::make_unique<State>(file, options)) {
    State& s = *state_;
    if (options.level < 1 || options.level > ZSTD_maxCLevel())
        s.output.fail("the zstd level must be 1 to " + std::to_string(ZSTD_maxCLevel()));
    s.threads = options.threads ? options.threads : brix::os::usable_cpu_count();
    s.threads = std::max(s.threads, 1u);
    s.pending.reserve(options.frame_size);
}

ZstdFileWriter::~ZstdFileWriter() = default;

void ZstdFileWriter::write(const void* data, std::size_t size) {
    State& s = *state_;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Takes only what the current frame still lacks: with frame_size 4, 3 bytes pending and 5
        // given, one byte completes a frame, then four more fill the next.
        const std::size_t n = std::min(size, s.options.frame_size - s.pending.size());
        s.pending.insert(s.pending.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (s.pending.size() == s.options.frame_size) s.submit();
    }
}

void ZstdFileWriter::finish() {
    State& s = *state_;
    // An empty stream is still one (empty) frame: a file with no frame is no zstd file.
    if (!s.pending.empty() || !s.any_frame) s.submit();
    while (!s.frames.empty()) s.write_oldest();
    s.output.close();
}

std::vector<DecodeStart> ZstdFileWriter::decode_starts() const {
    return state_->starts;
}

}  // namespace valdex::pack
