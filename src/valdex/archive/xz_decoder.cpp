#include "valdex/archive/xz_decoder.h"

#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "valdex/archive/archive_error.h"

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
            return "unexpected end of input: the file is truncated";
        case LZMA_UNSUPPORTED_CHECK:
            return "unsupported integrity check";
        default:
            return "xz decoder error " + std::to_string(static_cast<int>(ret));
    }
}
}  // namespace

struct XzDecoder::State {
    std::filesystem::path file;
    int fd = -1;
    lzma_stream stream = LZMA_STREAM_INIT;
    std::vector<std::uint8_t> input = std::vector<std::uint8_t>(INPUT_BUFFER_SIZE);
    std::vector<std::byte> output;
    bool input_done = false;
    bool stream_done = false;
    std::uint64_t compressed = 0;

    ~State() {
        lzma_end(&stream);
        if (fd >= 0) close(fd);
    }

    [[noreturn]] void fail(const std::string& reason, std::exception_ptr cause = nullptr) const {
        throw ArchiveError("Cannot decompress " + file.string() + ": " + reason, cause);
    }

    void refill() {
        for (;;) {
            const ssize_t n = read(fd, input.data(), input.size());
            if (n < 0 && errno == EINTR) continue;  // Ctrl+C is seen by the caller's loop
            if (n < 0) fail("read error", system_error_ptr(errno));
            stream.next_in = input.data();
            stream.avail_in = static_cast<std::size_t>(n);
            compressed += static_cast<std::uint64_t>(n);
            input_done = n == 0;
            return;
        }
    }
};

XzDecoder::XzDecoder(const std::filesystem::path& file, XzDecoderOptions options)
    : state_(std::make_unique<State>()) {
    state_->file = file;
    state_->output.resize(options.output_buffer_size);
    state_->fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (state_->fd < 0)
        throw ArchiveError("Cannot open the archive " + file.string(), system_error_ptr(errno));

    lzma_mt mt{};
    mt.threads = options.threads ? options.threads : lzma_cputhreads();
    if (mt.threads == 0) mt.threads = 1;
    mt.timeout = 0;
    mt.memlimit_threading = options.memory_limit;
    mt.memlimit_stop = UINT64_MAX;  // never fail for memory: fall back to one thread instead
    const lzma_ret ret = lzma_stream_decoder_mt(&state_->stream, &mt);
    if (ret != LZMA_OK) state_->fail(lzma_reason(ret));
}

XzDecoder::~XzDecoder() = default;

std::uint64_t XzDecoder::compressed_bytes_read() const {
    return state_->compressed;
}

std::span<const std::byte> XzDecoder::next() {
    State& s = *state_;
    if (s.stream_done) return {};
    s.stream.next_out = reinterpret_cast<std::uint8_t*>(s.output.data());
    s.stream.avail_out = s.output.size();
    // Return as soon as some output is there: the caller's work then overlaps
    // with the worker threads decoding the next blocks.
    while (s.stream.avail_out == s.output.size()) {
        if (s.stream.avail_in == 0 && !s.input_done) s.refill();
        const lzma_ret ret = lzma_code(&s.stream, s.input_done ? LZMA_FINISH : LZMA_RUN);
        if (ret == LZMA_STREAM_END) {
            s.stream_done = true;
            break;
        }
        if (ret != LZMA_OK) s.fail(lzma_reason(ret));
    }
    return {s.output.data(), s.output.size() - s.stream.avail_out};
}

}  // namespace valdex
