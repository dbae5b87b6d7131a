/*
 * Turns a byte stream into bzip2 or gzip output, or passes it through unchanged. SteppingEncoder
 * owns the loop. feed() starts a library stream on first use, hands the input over in pieces the
 * library's counters can hold, and steps until each piece is consumed. Each step passes the filled
 * part of one reused 64 KiB buffer to the sink. finish() steps with the finishing flag until the
 * library reports the stream's end, then releases it, so the next feed() begins a fresh stream
 * that follows the last one in the output.
 */
#include "brix/logging/stream_encoder.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "brix/errors/error.h"

namespace brix::logging {
namespace {

constexpr std::size_t OUT_CHUNK = 64 * 1024;
// Input pieces no larger than the libraries' unsigned int counters take.
constexpr std::size_t MAX_PIECE = std::numeric_limits<unsigned int>::max() / 2;

// Drives a compression library that works in steps over an input piece and
// an output buffer; subclasses make the library calls.
class SteppingEncoder : public StreamEncoder {
  public:
    void feed(std::string_view data, const ByteSink& sink) override {
        while (!data.empty()) {
            ensure_started();
            const std::string_view piece = data.substr(0, std::min(data.size(), MAX_PIECE));
            // The library takes input only as output space allows, and each step empties the
            // buffer into the sink, so the inner loop ends once the whole piece has been taken.
            set_input(piece);
            while (input_left() > 0) step(false, sink);
            data.remove_prefix(piece.size());
        }
    }

    void finish(const ByteSink& sink) override {
        // A finish() with no feed before it still starts a stream, so it writes a complete empty
        // stream with header and trailer.
        ensure_started();
        while (!step(true, sink)) {
        }
        end();
        started_ = false;
    }

  protected:
    ~SteppingEncoder() override = default;
    // Starts a stream; throws std::bad_alloc or brix::Error.
    virtual void start() = 0;
    // Releases the library's stream state.
    virtual void end() = 0;
    virtual void set_input(std::string_view piece) = 0;
    virtual std::size_t input_left() const = 0;
    // One library call into `out`; returns whether the stream has ended.
    virtual bool step(bool finishing, char* out, std::size_t size, std::size_t& made) = 0;
    // Subclass destructors check this because the base destructor cannot reach their end(); by
    // then the object is only a SteppingEncoder.
    bool started() const { return started_; }

  private:
    void ensure_started() {
        if (started_) return;
        start();
        started_ = true;
    }

    bool step(bool finishing, const ByteSink& sink) {
        std::size_t made = 0;
        const bool ended = step(finishing, out_.data(), out_.size(), made);
        // The view points into out_, which the next step overwrites, so a sink that keeps the
        // bytes must copy them.
        if (made > 0) sink(std::string_view(out_.data(), made));
        return ended;
    }

    std::string out_ = std::string(OUT_CHUNK, '\0');
    bool started_ = false;
};

class Bz2Encoder : public SteppingEncoder {
  public:
    explicit Bz2Encoder(int block_size_100k) : block_size_(block_size_100k) {}
    ~Bz2Encoder() override {
        if (started()) end();
    }

  private:
    void start() override {
        stream_ = bz_stream{};
        // Zeroing the stream leaves its allocator fields null, so libbz2 uses its defaults. A
        // block size outside 1 to 9 comes back as BZ_PARAM_ERROR, so it fails at the first feed or
        // finish, not in the factory.
        const int status = BZ2_bzCompressInit(&stream_, block_size_, 0, 0);
        if (status == BZ_MEM_ERROR) throw std::bad_alloc();
        if (status != BZ_OK) {
            throw brix::Error("bzip2 compression cannot start (" + std::to_string(status) + ")");
        }
    }
    void end() override { BZ2_bzCompressEnd(&stream_); }
    void set_input(std::string_view piece) override {
        stream_.next_in = const_cast<char*>(piece.data());
        stream_.avail_in = static_cast<unsigned int>(piece.size());
    }
    std::size_t input_left() const override { return stream_.avail_in; }
    bool step(bool finishing, char* out, std::size_t size, std::size_t& made) override {
        stream_.next_out = out;
        stream_.avail_out = static_cast<unsigned int>(size);
        const int status = BZ2_bzCompress(&stream_, finishing ? BZ_FINISH : BZ_RUN);
        // libbz2 returns negative codes only for errors; BZ_RUN_OK, BZ_FINISH_OK and BZ_STREAM_END
        // are positive.
        if (status < 0) {
            throw brix::Error("bzip2 compression failed (" + std::to_string(status) + ")");
        }
        made = size - stream_.avail_out;
        return status == BZ_STREAM_END;
    }

    int block_size_;
    bz_stream stream_{};
};

class GzipEncoder : public SteppingEncoder {
  public:
    explicit GzipEncoder(int level) : level_(level) {}
    ~GzipEncoder() override {
        if (started()) end();
    }

  private:
    void start() override {
        stream_ = z_stream{};
        // 15 + 16: the largest window, with the gzip header and trailer.
        const int status =
            deflateInit2(&stream_, level_, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // 8 is zlib's usual memory level; a level deflateInit2 rejects comes back here as
        // Z_STREAM_ERROR and is thrown below.
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status != Z_OK) {
            throw brix::Error("gzip compression cannot start (" + std::to_string(status) + ")");
        }
    }
    void end() override { deflateEnd(&stream_); }
    void set_input(std::string_view piece) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream_.avail_in = static_cast<uInt>(piece.size());
    }
    std::size_t input_left() const override { return stream_.avail_in; }
    bool step(bool finishing, char* out, std::size_t size, std::size_t& made) override {
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(size);
        const int status = deflate(&stream_, finishing ? Z_FINISH : Z_NO_FLUSH);
        // Other codes, such as Z_BUF_ERROR when no progress was possible, are not fatal in zlib
        // and count as a step that has not ended.
        if (status == Z_STREAM_ERROR) throw brix::Error("gzip compression failed");
        made = size - stream_.avail_out;
        return status == Z_STREAM_END;
    }

    int level_;
    z_stream stream_{};
};

class CopyEncoder : public StreamEncoder {
  public:
    void feed(std::string_view data, const ByteSink& sink) override {
        // Bytes reach the sink exactly as given, and finish() adds nothing, so appended output is
        // plain concatenation.
        if (!data.empty()) sink(data);
    }
    void finish(const ByteSink&) override {}
};

}  // namespace

std::unique_ptr<StreamEncoder> make_bz2_encoder(int block_size_100k) {
    return std::make_unique<Bz2Encoder>(block_size_100k);
}

std::unique_ptr<StreamEncoder> make_gzip_encoder(int level) {
    return std::make_unique<GzipEncoder>(level);
}

std::unique_ptr<StreamEncoder> make_copy_encoder() {
    return std::make_unique<CopyEncoder>();
}

}  // namespace brix::logging
