#include "valdex/archive/xz_decoder.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "brix/os/process.h"
#include "valdex/archive/archive_input.h"
#include "valdex/archive/buffer_pool.h"

namespace valdex {

namespace {
constexpr std::size_t INPUT_BUFFER_SIZE = 256 * 1024;

std::string lzma_reason(lzma_ret ret) {
    switch (ret) {
        case LZMA_MEM_ERROR:
            return "out of memory";
        case LZMA_MEMLIMIT_ERROR:
            return "memory limit reached";
        case LZMA_FORMAT_ERROR:
            return "not in the xz format";
        case LZMA_OPTIONS_ERROR:
            return "unsupported compression options";
        case LZMA_DATA_ERROR:
            return "compressed data is corrupt";
        case LZMA_BUF_ERROR:
            return TRUNCATED_REASON;
        case LZMA_UNSUPPORTED_CHECK:
            return "unsupported integrity check";
        default:
            return "xz decoder error " + std::to_string(static_cast<int>(ret));
    }
}
}  // namespace

// Shared between the decoding thread and the reader. Buffers are filled and
// taken in ring order: the decoder fills buffer `filled % N` once fewer than
// N buffers are filled and not yet given back; the reader takes buffer
// `taken % N` and gives it back on its next call.
struct XzDecoder::State {
    State(std::shared_ptr<brix::os::File> file, std::vector<InputPiece> pieces)
        : input(std::move(file), std::move(pieces)) {}

    ArchiveInput input;
    BufferPool pool;
    lzma_stream stream = LZMA_STREAM_INIT;
    std::vector<std::uint8_t> input_buffer = std::vector<std::uint8_t>(INPUT_BUFFER_SIZE);
    bool input_done = false;

    // The ring: `count` buffers of `buffer_size` bytes, one block from the
    // pool, so that making it touches no memory on the caller's thread.
    std::byte* ring = nullptr;
    std::size_t count = 0;
    std::size_t buffer_size = 0;
    std::vector<std::size_t> sizes;  // bytes in each filled buffer
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t filled = 0;    // buffers filled so far
    std::uint64_t taken = 0;     // buffers handed to the reader so far
    std::uint64_t returned = 0;  // buffers the reader is done with
    bool finished = false;       // no more buffers will be filled
    std::exception_ptr error;    // why decoding stopped early
    std::atomic<bool> stop{false};
    std::thread decoding;

    ~State() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (decoding.joinable()) decoding.join();
        pool.release(ring);
        lzma_end(&stream);
    }

    void refill() {
        const std::size_t n = input.read(input_buffer.data(), input_buffer.size());
        stream.next_in = input_buffer.data();
        stream.avail_in = n;
        input_done = n == 0;
    }

    // The ring's buffer in `slot`.
    std::span<std::byte> buffer(std::size_t slot) const {
        return {ring + slot * buffer_size, buffer_size};
    }

    // Decodes into `out` until it is full or the stream ends (true) or a
    // stop is asked for; returns the bytes decoded and whether it ended.
    std::pair<std::size_t, bool> fill(std::span<std::byte> out) {
        stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        stream.avail_out = out.size();
        while (stream.avail_out > 0 && !stop.load(std::memory_order_relaxed)) {
            if (stream.avail_in == 0 && !input_done) refill();
            const lzma_ret ret = lzma_code(&stream, input_done ? LZMA_FINISH : LZMA_RUN);
            if (ret == LZMA_STREAM_END) return {out.size() - stream.avail_out, true};
            if (ret != LZMA_OK) input.fail(lzma_reason(ret));
        }
        return {out.size() - stream.avail_out, false};
    }

    void decode_ahead() {
        try {
            for (;;) {
                std::size_t slot;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || filled - returned < count; });
                    if (stop) return;
                    slot = filled % count;
                }
                const auto [size, ended] = fill(buffer(slot));
                {
                    std::lock_guard lock(mutex);
                    sizes[slot] = size;
                    if (size > 0) ++filled;
                    finished = ended;
                }
                changed.notify_all();
                if (ended) return;
            }
        } catch (...) {
            {
                std::lock_guard lock(mutex);
                error = std::current_exception();
                finished = true;
            }
            changed.notify_all();
        }
    }
};

XzDecoder::XzDecoder(std::shared_ptr<brix::os::File> file, XzDecoderOptions options)
    : state_(std::make_unique<State>(std::move(file), std::move(options.pieces))) {
    State& s = *state_;
    s.count = std::max<std::size_t>(options.buffers_ahead, 2);
    s.buffer_size = options.output_buffer_size;
    s.sizes.assign(s.count, 0);

    lzma_mt mt{};
    mt.threads = options.threads ? options.threads : brix::os::usable_cpu_count();
    if (mt.threads == 0) mt.threads = 1;
    mt.timeout = 0;
    mt.memlimit_threading = options.memory_limit;
    mt.memlimit_stop = UINT64_MAX;  // never fail for memory: fall back to one thread instead
    s.ring = static_cast<std::byte*>(s.pool.allocate(s.count * s.buffer_size));
    if (!s.ring) s.input.fail(lzma_reason(LZMA_MEM_ERROR));
    s.stream.allocator = s.pool.allocator();
    const lzma_ret ret = lzma_stream_decoder_mt(&s.stream, &mt);
    if (ret != LZMA_OK) s.input.fail(lzma_reason(ret));
    s.decoding = std::thread([&s] { s.decode_ahead(); });
}

XzDecoder::~XzDecoder() = default;

std::uint64_t XzDecoder::compressed_bytes_read() const {
    return state_->input.bytes_read();
}

std::span<const std::byte> XzDecoder::next() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.returned < s.taken) {
        s.returned = s.taken;
        s.changed.notify_all();
    }
    s.changed.wait(lock, [&] { return s.taken < s.filled || s.finished; });
    if (s.taken < s.filled) {
        const std::size_t slot = s.taken++ % s.count;
        return {s.buffer(slot).data(), s.sizes[slot]};
    }
    if (s.error) std::rethrow_exception(s.error);
    return {};
}

}  // namespace valdex
