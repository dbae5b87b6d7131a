#include "brix/logging/bz2_log_stream.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "brix/errors/error.h"
#include "brix/logging/handler.h"
#include "brix/logging/platform.h"
#include "brix/logging/stream_encoder.h"
#include "brix/os/file.h"
#include "brix/os/file_lock.h"
#include "brix/os/utf8_path.h"

namespace brix::logging {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Records written as one bzip2 stream, at most: few streams, and at most
// this much waiting in memory.
constexpr std::size_t BATCH_BYTES = 1 << 20;
// Records are compressed as soon as this much is gathered, while the stream
// they belong to stays unfinished in memory until it is written: the
// compressing thread keeps up with the logging one, and a flush waits only
// for the last piece.
constexpr std::size_t FEED_BYTES = 128 * 1024;
// bzip2's smallest blocks (100 kB): on log records they compress as well
// as the largest (900 kB) at twice the speed, since sorting long blocks of
// repeated text is slow (12 MB of records: 291 against 275 kB, 0.8 against
// 1.7 s).
constexpr int BLOCK_SIZE_100K = 1;
// While one batch is compressed the next may grow this large before the
// logging thread waits.
constexpr std::size_t MAX_PENDING_BYTES = 4 * BATCH_BYTES;
constexpr auto MAX_WAIT = std::chrono::milliseconds(500);
// A bzip2 stream without data: the header for 100 kB blocks, the end
// marker and a checksum of 0.
constexpr std::string_view EMPTY_STREAM{"BZh1\x17\x72\x45\x38\x50\x90\0\0\0\0", 14};

// The `count` (at most 64) bits of `bytes` that end `skip` bits before their
// end, as a number.
std::uint64_t bits_before_end(std::string_view bytes, std::size_t skip, std::size_t count) {
    std::uint64_t value = 0;
    const std::size_t end = bytes.size() * 8 - skip;
    for (std::size_t bit = end - count; bit < end; ++bit)
        value = value << 1 | ((static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8)) & 1);
    return value;
}

// Whether `file` (not empty) starts like a bzip2 file and ends where a whole
// stream ends: with the stream end marker, a 48-bit pattern that need not
// start on a byte, its checksum and up to 7 zero bits. Only 15 bytes are
// read, however large the file: a file cut anywhere else ends in compressed
// data, which shows that pattern in the right place by a chance of 2^-45.
// What lies between (damage inside the file rather than at its end) is not
// looked at; the writer never leaves any (see write_whole).
bool ends_with_whole_stream(const std::filesystem::path& file) {
    constexpr std::uint64_t END_MARKER = 0x177245385090;
    constexpr std::size_t TAIL = 11;  // marker, checksum, padding: 80 to 87 bits
    os::File in = os::File::open_read(file);
    const std::uint64_t size = in.status().size;
    char head[4];
    char tail[TAIL];
    if (size < EMPTY_STREAM.size() || in.read_at(head, sizeof head, 0) != sizeof head ||
        in.read_at(tail, TAIL, size - TAIL) != TAIL)
        return false;
    const std::string_view start(head, sizeof head);
    if (!start.starts_with("BZh") || start[3] < '1' || start[3] > '9') return false;
    const std::string_view end(tail, TAIL);
    for (std::size_t padding = 0; padding < 8; ++padding) {
        if (bits_before_end(end, 0, padding) == 0 &&
            bits_before_end(end, padding + 32, 48) == END_MARKER)
            return true;
    }
    return false;
}

// A name beside `file` for a damaged copy that holds no earlier one:
// F.damaged, then F.damaged.1, F.damaged.2...
std::filesystem::path free_damaged_name(const std::filesystem::path& file) {
    std::filesystem::path name = file;
    name += ".damaged";
    for (int number = 1; os::try_file_status(name); ++number) {
        name = file;
        name += ".damaged." + std::to_string(number);
    }
    return name;
}

// Lets go of `lock` when the scope ends, however it ends.
struct UnlockAtEnd {
    os::FileLock& lock;
    ~UnlockAtEnd() { lock.unlock(); }
};

class Bz2LogStream : public LogStream {
  public:
    Bz2LogStream(const std::filesystem::path& file, bool truncate) : file_(file), lock_(file) {
        if (!truncate) set_aside_if_damaged();
        stream_ = open_log_file(file, truncate);
        // Unbuffered: each finished stream goes to the system in one write.
        std::setvbuf(stream_, nullptr, _IONBF, 0);
        // A new file is made valid at once, not when the first records are
        // written: a run killed before that would leave an empty file. A
        // file that does not take it is reported at the first write.
        try {
            end_empty_file();
        } catch (const LogFileWriteError&) {
            error_ = std::current_exception();
        } catch (...) {
            std::fclose(stream_);
            throw;
        }
        if (const auto status = os::try_file_status(file)) identity_ = status->identity;
        worker_ = std::thread([this] { run(); });
    }

    ~Bz2LogStream() override {
        try {
            close();
        } catch (...) {
            // Reported where a handler closes it; a destructor has nobody to tell.
        }
    }

    void write(std::string_view bytes) override {
        std::unique_lock lock(mutex_);
        check_open();
        room_.wait(lock, [&] { return pending_.size() < MAX_PENDING_BYTES || error_; });
        // The worker waits without a time limit while nothing is gathered:
        // the first bytes of a stream start its clock.
        const bool first = pending_.empty() && !unfinished_;
        if (first) oldest_ = SteadyClock::now();
        const bool was_short = pending_.size() < FEED_BYTES;
        pending_ += bytes;
        written_ += bytes.size();
        if (first || (was_short && pending_.size() >= FEED_BYTES)) work_.notify_one();
        // An earlier batch that was not written costs only its own records:
        // these go with the next one.
        throw_pending_error();
    }

    void flush() override {
        std::unique_lock lock(mutex_);
        if (!open_) return;
        drain(lock);
        throw_pending_error();
    }

    void close() override {
        std::unique_lock lock(mutex_);
        if (!open_) return;
        open_ = false;
        drain(lock);
        stop_ = true;
        work_.notify_one();
        lock.unlock();
        worker_.join();
        lock.lock();
        if (!error_) {
            try {
                end_empty_file();
            } catch (...) {
                error_ = std::current_exception();
            }
        }
        std::fclose(stream_);
        stream_ = nullptr;
        throw_pending_error();
    }

    std::uint64_t position() const override {
        std::lock_guard lock(mutex_);
        return written_;
    }

  private:
    // Under the file's lock, as another run may be appending to it: a file
    // whose end is not a whole stream's is renamed aside, so that the
    // records this run adds can be read, and reported.
    void set_aside_if_damaged() {
        const UnlockAtEnd unlock{lock_};
        try {
            if (lock_.lock().size == 0 || ends_with_whole_stream(file_)) return;
        } catch (const std::exception&) {
            return;  // what cannot be looked at cannot be opened either: opening says why
        }
        const std::filesystem::path aside = free_damaged_name(file_);
        const std::string problem = "Log file " + quoted(file_) +
                                    " is damaged (it does not end with a whole bzip2 stream, so "
                                    "records added to it could not be read)";
        std::error_code ec;
        std::filesystem::rename(file_, aside, ec);
        if (ec) {
            report_logging_problem(problem + " and cannot be moved aside (" + ec.message() +
                                   "): logging goes on in it.");
        } else {
            report_logging_problem(problem + ": moved to " + quoted(aside) +
                                   ", logging goes on in a new file.");
        }
    }

    // A file without any stream (just made, or left empty by another
    // program) gets an empty stream: an empty file is not a valid bzip2
    // file. Few steps follow the file's making, since a run killed before
    // they end leaves it empty: where appends are whole, an empty stream
    // needs no lock, whatever other runs append before or after it.
    void end_empty_file() {
        if (std::fseek(stream_, 0, SEEK_END) != 0 || std::ftell(stream_) != 0) return;
        if (!APPENDS_ARE_WHOLE) return write_whole(EMPTY_STREAM);
        if (std::fwrite(EMPTY_STREAM.data(), 1, EMPTY_STREAM.size(), stream_) !=
            EMPTY_STREAM.size()) {
            // Not cut back without the lock: another run may have appended
            // meanwhile. A piece left is set aside at the next opening.
            write_failed(std::nullopt);
        }
    }

    // A write that the file did not take whole: the file goes back to its
    // size `good_end` before it (the end of its last whole stream), since
    // a stream cut short would hide every later one from bzip2; then the
    // failure is thrown.
    [[noreturn]] void write_failed(std::optional<std::uint64_t> good_end) {
        const int error = errno;
        std::clearerr(stream_);
        if (good_end) {
            std::error_code ignored;  // a file not cut back is set aside when next opened
            std::filesystem::resize_file(file_, *good_end, ignored);
        }
        throw LogFileWriteError(file_, std::strerror(error));
    }

    static std::string quoted(const std::filesystem::path& file) {
        return brix::quote_text(os::path_utf8(file));
    }

    void check_open() const {
        if (!open_) {
            throw brix::Error("log file " + brix::quote_text(file_.string()) + " is closed");
        }
    }

    void throw_pending_error() {
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

    // Has everything gathered so far written; returns on an error too.
    void drain(std::unique_lock<std::mutex>& lock) {
        urgent_ = true;
        work_.notify_one();
        room_.wait(lock, [&] { return (pending_.empty() && !busy_ && !unfinished_) || error_; });
        urgent_ = false;
    }

    // Compresses what is gathered, a piece at a time, into one stream in
    // memory, and writes the stream once it holds BATCH_BYTES of records,
    // its oldest record waited MAX_WAIT, or a flush or close asks for it.
    void run() {
        auto encoder = make_bz2_encoder(BLOCK_SIZE_100K);
        std::string batch;
        std::string compressed;
        std::size_t fed = 0;  // bytes of records in the unfinished stream
        const ByteSink sink = [&](std::string_view bytes) { compressed += bytes; };
        std::unique_lock lock(mutex_);
        while (true) {
            if (pending_.empty() && !unfinished_) {
                if (stop_) return;
                // Untimed until the first bytes of a stream come.
                work_.wait(lock, [&] { return stop_ || !pending_.empty(); });
                continue;
            }
            const auto due = [&] {
                return stop_ || urgent_ || SteadyClock::now() >= oldest_ + MAX_WAIT;
            };
            const auto ready = [&] { return due() || pending_.size() >= FEED_BYTES; };
            if (!work_.wait_until(lock, oldest_ + MAX_WAIT, ready)) continue;
            const bool finish = due() || fed + pending_.size() >= BATCH_BYTES;
            batch.swap(pending_);
            busy_ = true;
            unfinished_ = !finish;
            room_.notify_all();
            lock.unlock();
            std::exception_ptr error;
            try {
                encoder->feed(batch, sink);
                fed += batch.size();
                if (finish) {
                    encoder->finish(sink);
                    write_whole(compressed);
                }
            } catch (...) {
                error = std::current_exception();
                encoder = make_bz2_encoder(BLOCK_SIZE_100K);
            }
            if (finish || error) {
                compressed.clear();
                fed = 0;
            }
            batch.clear();
            lock.lock();
            busy_ = false;
            if (error) {
                unfinished_ = false;
                if (!error_) error_ = error;
            }
            room_.notify_all();
        }
    }

    // Appends one whole bzip2 stream while holding the file's lock, so that
    // another run's streams go before or after it, never into it. When
    // another run rotated the file meanwhile, the stream goes to the file
    // now at the name. A lock that cannot be taken (the folder went away)
    // does not cost the records: they go to the file as it is.
    void write_whole(std::string_view bytes) {
        std::optional<os::FileStatus> held;
        try {
            held = lock_.lock();
        } catch (const std::exception&) {
            held.reset();
        }
        const UnlockAtEnd unlock{lock_};
        if (held && held->identity != identity_) {
            std::FILE* fresh = open_log_file(file_, false);
            std::setvbuf(fresh, nullptr, _IONBF, 0);
            std::fclose(stream_);
            stream_ = fresh;
            identity_ = held->identity;
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
            // Only under the lock is the size it saw the end of the last
            // whole stream: no other run appends meanwhile.
            write_failed(held ? std::optional(held->size) : std::nullopt);
        }
    }

    const std::filesystem::path file_;
    // The worker's alone (and close's once the worker ended).
    std::FILE* stream_ = nullptr;
    os::FileLock lock_;
    std::optional<os::FileIdentity> identity_;  // the file stream_ is open on

    mutable std::mutex mutex_;
    std::condition_variable work_;  // wakes the worker
    std::condition_variable room_;  // wakes writers waiting for room or for a drain
    std::string pending_;
    SteadyClock::time_point oldest_;
    std::uint64_t written_ = 0;
    bool busy_ = false;
    // The worker holds records in a stream it has not finished.
    bool unfinished_ = false;
    bool urgent_ = false;
    bool stop_ = false;
    bool open_ = true;
    std::exception_ptr error_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<LogStream> open_bz2_stream(const std::filesystem::path& file, bool truncate) {
    return std::make_unique<Bz2LogStream>(file, truncate);
}

}  // namespace brix::logging
