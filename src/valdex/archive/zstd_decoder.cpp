/*
 * Decodes a zstd file on background threads, ahead of the caller. One splitting thread reads the
 * input and skips skippable frames. Each frame whose declared size is at most a third of the
 * memory limit is copied into a job for a pool of worker threads. Larger frames, or frames of
 * unknown size, are decoded by the splitting thread itself in pieces of piece_size. Every piece
 * enters one deque in file order, so next hands out bytes in order whichever worker finishes
 * first. A byte budget, shared under the mutex, holds back splitting while decoded data waits for
 * the reader.
 */
#include "valdex/archive/zstd_decoder.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader: a frame's kind, size and window
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "brix/os/process.h"
#include "valdex/archive/archive_input.h"
#include "valdex/archive/buffer_pool.h"

namespace valdex {

namespace {
// Bytes asked of the input per read; the split buffer starts at this size and grows by it when a
// frame needs more.
constexpr std::size_t READ_SIZE = 1024 * 1024;
// Upper bound on worker threads, however many cores are reported or asked for.
constexpr unsigned MAX_THREADS = 16;

// Turns a zstd error code into the reason passed to input.fail; a frame cut short gets the shared
// truncation reason.
std::string zstd_reason(std::size_t code) {
    switch (ZSTD_getErrorCode(code)) {
        case ZSTD_error_prefix_unknown:
            return "not in the zstd format";
        case ZSTD_error_srcSize_wrong:
            return TRUNCATED_REASON;
        case ZSTD_error_checksum_wrong:
        case ZSTD_error_corruption_detected:
        // A frame is decoded into exactly the size its header declares, so output overflowing that
        // capacity means the data is corrupt.
        case ZSTD_error_dstSize_tooSmall:
            return "compressed data is corrupt";
        case ZSTD_error_frameParameter_windowTooLarge:
            return "the file needs more memory to decode than allowed";
        case ZSTD_error_frameParameter_unsupported:
            return "unsupported compression options";
        case ZSTD_error_memory_allocation:
            return "out of memory";
        default:
            return std::string("zstd decoder error: ") + ZSTD_getErrorName(code);
    }
}

struct DCtxDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
using DCtx = std::unique_ptr<ZSTD_DCtx, DCtxDeleter>;

// Decoded bytes to hand out in order: a whole frame (decoded by a worker
// from `compressed`), or a piece of a frame decoded piecewise. Both buffers
// come from the pool: frames are of one size, so they are reused rather
// than left to the heap.
struct Piece {
    std::byte* compressed = nullptr;  // the whole frame, until a worker decoded it
    std::size_t compressed_size = 0;
    std::byte* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    // Compressed plus decoded capacity while queued, cut to the capacity once a worker frees the
    // compressed copy; release_front subtracts what remains from in_flight.
    std::uint64_t reserved = 0;  // its share of the memory budget
    // Set by a worker after decode, or at once for a piecewise piece; next waits on the front
    // piece's flag.
    bool ready = false;
    std::exception_ptr error;  // why it could not be decoded
};
}  // namespace

struct ZstdDecoder::State {
    State(std::shared_ptr<brix::os::File> file, const ZstdDecoderOptions& options)
        : input(std::move(file), options.pieces),
          limit(options.memory_limit),
          piece_size(options.piece_size) {}

    ArchiveInput input;
    BufferPool pool;
    // Budget in bytes for pieces held at once; it also sets the largest window accepted and the
    // largest frame given to a worker.
    const std::uint64_t limit;
    const std::size_t piece_size;

    // Read and not yet split off: buffer[start, end). Used by the splitting thread only.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(READ_SIZE);
    std::size_t start = 0;
    std::size_t end = 0;
    bool input_done = false;
    // Context reused for every frame decoded piecewise on the splitting thread; its window limit
    // is set in the constructor.
    DCtx piecewise{ZSTD_createDCtx()};

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Piece>> pieces;  // in file order
    std::deque<Piece*> jobs;                    // frames no worker has taken yet
    std::uint64_t in_flight = 0;                // bytes reserved by the pieces
    bool front_taken = false;                   // the reader holds pieces.front()
    bool finished = false;                      // no more pieces will come
    std::exception_ptr error;                   // why splitting stopped early
    bool stop = false;
    std::thread splitting;
    std::vector<std::thread> workers;

    // Setting stop wakes the splitter blocked in reserve and the workers waiting for jobs, so both
    // joins return; pieces never handed out still own pool buffers.
    ~State() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (splitting.joinable()) splitting.join();
        for (std::thread& worker : workers) worker.join();
        for (const auto& piece : pieces) {
            pool.release(piece->compressed);
            pool.release(piece->data);
        }
    }

    std::size_t available() const { return end - start; }
    const std::uint8_t* data() const { return buffer.data() + start; }

    // Reads until `total` bytes are available or the file ends; false when
    // nothing more could be read.
    bool read_more(std::size_t total) {
        const std::size_t before = available();
        while (available() < total && !input_done) {
            // The unsplit bytes are compacted to the front before each read, and the buffer grows
            // when it is full or smaller than total, so a frame larger than READ_SIZE still ends
            // up contiguous.
            if (start > 0) {
                std::memmove(buffer.data(), data(), available());
                end -= start;
                start = 0;
            }
            if (end == buffer.size() || buffer.size() < total)
                buffer.resize(std::max(total, end + READ_SIZE));
            const std::size_t n = input.read(buffer.data() + end, buffer.size() - end);
            end += n;
            input_done = n == 0;
        }
        return available() > before;
    }

    // Counts `cost` more bytes against the budget once they fit (at once
    // when nothing is held); false when asked to stop.
    bool reserve(std::uint64_t cost) {
        std::unique_lock lock(mutex);
        // A piece larger than the whole budget still goes through once nothing is held, so it
        // can't block forever; e.g. with a 96 MiB limit and 80 MiB in flight, a 20 MiB piece waits
        // until the reader frees enough.
        changed.wait(lock, [&] { return stop || in_flight == 0 || in_flight + cost <= limit; });
        if (stop) return false;
        in_flight += cost;
        return true;
    }

    void push(std::unique_ptr<Piece> piece, bool job) {
        {
            std::lock_guard lock(mutex);
            if (job) jobs.push_back(piece.get());
            pieces.push_back(std::move(piece));
        }
        changed.notify_all();
    }

    // Skips a skippable frame of `size` bytes.
    void skip(std::uint64_t size) {
        // A skippable frame may span many reads; a file ending inside it counts as truncated.
        while (size > 0) {
            if (available() == 0 && !read_more(1)) input.fail(TRUNCATED_REASON);
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, available()));
            start += n;
            size -= n;
        }
    }

    // Splits off the frame at the start, of `content_size` decoded bytes,
    // for a worker to decode. False when asked to stop.
    bool split_frame(std::uint64_t content_size) {
        // Compressed data can't be larger than that, whatever it holds.
        const std::size_t most = ZSTD_compressBound(content_size) + 1024;
        // srcSize_wrong here means the frame is not all buffered yet, so more is read up to
        // `most`; a frame still incomplete with that many bytes available can't be valid.
        std::size_t size = ZSTD_findFrameCompressedSize(data(), available());
        while (ZSTD_isError(size)) {
            if (ZSTD_getErrorCode(size) != ZSTD_error_srcSize_wrong) input.fail(zstd_reason(size));
            if (available() >= most) input.fail("compressed data is corrupt");
            if (!read_more(std::min(available() + READ_SIZE, most))) input.fail(TRUNCATED_REASON);
            size = ZSTD_findFrameCompressedSize(data(), available());
        }
        auto piece = std::make_unique<Piece>();
        piece->capacity = static_cast<std::size_t>(content_size);
        // Both the compressed copy and the decoded output count against the budget until the
        // worker frees the copy.
        piece->reserved = size + piece->capacity;
        if (!reserve(piece->reserved)) return false;
        piece->compressed = static_cast<std::byte*>(pool.allocate(size));
        if (!piece->compressed) {
            unreserve(piece->reserved);
            input.fail("out of memory");
        }
        // The frame is copied out so that the split buffer can move on to the next frame while a
        // worker decodes this one.
        std::memcpy(piece->compressed, data(), size);
        piece->compressed_size = size;
        start += size;
        push(std::move(piece), true);
        return true;
    }

    // Decodes the frame at the start here, a piece at a time. False when
    // asked to stop.
    bool decode_piecewise() {
        // Resetting only the session keeps the window limit set in the constructor.
        ZSTD_DCtx_reset(piecewise.get(), ZSTD_reset_session_only);
        for (;;) {
            auto piece = std::make_unique<Piece>();
            piece->capacity = piece_size;
            piece->reserved = piece_size;
            if (!reserve(piece->reserved)) return false;
            piece->data = static_cast<std::byte*>(pool.allocate(piece_size));
            if (!piece->data) {
                unreserve(piece->reserved);
                input.fail("out of memory");
            }
            ZSTD_outBuffer out{piece->data, piece->capacity, 0};
            bool frame_ended = false;
            try {
                // Each pass feeds all buffered input. If a pass leaves the piece unfilled with
                // nothing buffered, more is read, and an input ending mid-frame is truncated.
                while (out.pos < out.size && !frame_ended) {
                    ZSTD_inBuffer in{data(), available(), 0};
                    const std::size_t ret = ZSTD_decompressStream(piecewise.get(), &out, &in);
                    start += in.pos;
                    if (ZSTD_isError(ret)) input.fail(zstd_reason(ret));
                    frame_ended = ret == 0;
                    if (!frame_ended && out.pos < out.size && available() == 0 && !read_more(1))
                        input.fail(TRUNCATED_REASON);
                }
            } catch (...) {
                // What was decoded before the fault is still handed out.
                piece->size = out.pos;
                piece->ready = true;
                push(std::move(piece), false);
                // The error reaches split_ahead and is stored in State::error, which next rethrows
                // only after every piece before it has been handed out.
                throw;
            }
            piece->size = out.pos;
            piece->ready = true;
            push(std::move(piece), false);
            // Otherwise the piece was filled with the frame not done, and another piece is
            // reserved for the rest.
            if (frame_ended) return true;
        }
    }

    void unreserve(std::uint64_t cost) {
        {
            std::lock_guard lock(mutex);
            in_flight -= cost;
        }
        changed.notify_all();
    }

    void split() {
        // Example: a 96 MiB limit gives 32 MiB, so a frame declaring 32 MiB or less goes to a
        // worker, and a larger one is decoded here, a piece_size at a time.
        const std::uint64_t largest_frame = limit / 3;
        bool any = false;
        for (;;) {
            if (available() == 0 && !read_more(1)) break;
            ZSTD_frameHeader header;
            const std::size_t needed = ZSTD_getFrameHeader(&header, data(), available());
            if (ZSTD_isError(needed)) input.fail(zstd_reason(needed));
            // A positive result is the number of bytes that must be buffered before the header can
            // be read.
            if (needed > 0) {
                if (!read_more(needed)) input.fail(TRUNCATED_REASON);
                continue;
            }
            any = true;
            bool going_on = true;
            if (header.frameType == ZSTD_skippableFrame)
                skip(ZSTD_SKIPPABLEHEADERSIZE + header.frameContentSize);
            else if (header.frameContentSize <= largest_frame)  // false for an unknown size
                going_on = split_frame(header.frameContentSize);
            else
                going_on = decode_piecewise();
            if (!going_on) return;
        }
        // An input holding no frame at all, not even a skippable one, is an error rather than
        // empty output.
        if (!any) input.fail("the file is empty");
    }

    void split_ahead() {
        try {
            split();
        } catch (...) {
            std::lock_guard lock(mutex);
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            // Set even after a failure, so the reader and idle workers wake instead of waiting.
            finished = true;
        }
        changed.notify_all();
    }

    void decode(Piece& piece, ZSTD_DCtx* context) {
        try {
            // Gives ZSTD_decompressDCtx a destination address when the frame declares no content
            // and no buffer is allocated.
            std::byte none{};
            if (!context) input.fail("out of memory");
            if (piece.capacity > 0) {
                piece.data = static_cast<std::byte*>(pool.allocate(piece.capacity));
                if (!piece.data) input.fail("out of memory");
            }
            const std::size_t size =
                ZSTD_decompressDCtx(context, piece.data ? piece.data : &none, piece.capacity,
                                    piece.compressed, piece.compressed_size);
            if (ZSTD_isError(size)) input.fail(zstd_reason(size));
            // The declared size must match exactly, so a frame that decodes short is corrupt too.
            if (size != piece.capacity) input.fail("compressed data is corrupt");
            piece.size = size;
        } catch (...) {
            // Kept on the piece, so the failure surfaces in next only when the reader reaches this
            // frame.
            piece.error = std::current_exception();
        }
    }

    void work() {
        const DCtx context(ZSTD_createDCtx());
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || !jobs.empty() || finished; });
                // After splitting finishes, workers still drain the queued jobs and exit only once
                // none are left; on stop they exit at once.
                if (stop || jobs.empty()) return;
                piece = jobs.front();
                jobs.pop_front();
            }
            decode(*piece, context.get());
            const std::uint64_t freed = piece->compressed_size;
            pool.release(piece->compressed);
            piece->compressed = nullptr;
            piece->compressed_size = 0;
            {
                std::lock_guard lock(mutex);
                in_flight -= freed;
                // The piece now counts only its decoded bytes against the budget, which may let
                // the splitter's reserve proceed.
                piece->reserved -= freed;
                piece->ready = true;
            }
            changed.notify_all();
        }
    }

    // Gives the reader's piece back.
    void release_front() {
        // Called with the mutex held, and only from next.
        Piece& front = *pieces.front();
        in_flight -= front.reserved;
        pool.release(front.data);
        pieces.pop_front();
        front_taken = false;
    }
};

ZstdDecoder::ZstdDecoder(std::shared_ptr<brix::os::File> file, ZstdDecoderOptions options)
    : state_(std::make_unique<State>(std::move(file), options)) {
    State& s = *state_;
    if (!s.piecewise) s.input.fail("out of memory");
    // A window larger than the budget is refused rather than allocated.
    int window_log = 10;
    while (window_log < 31 && (std::uint64_t{2} << window_log) <= s.limit) ++window_log;
    // The window limit is the largest power of two not above the budget, between 2^10 and 2^31: a
    // 96 MiB limit gives 2^26 (64 MiB), since 2^27 exceeds it.
    ZSTD_DCtx_setParameter(s.piecewise.get(), ZSTD_d_windowLogMax, window_log);
    unsigned threads = options.threads ? options.threads : brix::os::usable_cpu_count();
    threads = std::clamp(threads, 1u, MAX_THREADS);
    // Both lambdas capture the State by reference; it stays in place behind state_, and its
    // destructor joins them before it is freed.
    s.splitting = std::thread([&s] { s.split_ahead(); });
    for (unsigned i = 0; i < threads; ++i) s.workers.emplace_back([&s] { s.work(); });
}

ZstdDecoder::~ZstdDecoder() = default;

std::uint64_t ZstdDecoder::compressed_bytes_read() const {
    return state_->input.bytes_read();
}

std::span<const std::byte> ZstdDecoder::next() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    // The span returned by the previous call stays valid until this call, which frees it and may
    // let the splitter reserve again.
    if (s.front_taken) {
        s.release_front();
        s.changed.notify_all();
    }
    for (;;) {
        s.changed.wait(lock,
                       [&] { return s.pieces.empty() ? s.finished : s.pieces.front()->ready; });
        if (s.pieces.empty()) {
            // A splitting failure is reported only after every piece queued before it has been
            // handed out.
            if (s.error) std::rethrow_exception(s.error);
            return {};
        }
        Piece& front = *s.pieces.front();
        if (front.error) std::rethrow_exception(front.error);
        s.front_taken = true;
        // Empty pieces, such as frames with no content, are dropped and the loop waits for the
        // next, so an empty span means only the end of the data.
        if (front.size > 0) return {front.data, front.size};
        s.release_front();
        s.changed.notify_all();
    }
}

}  // namespace valdex
