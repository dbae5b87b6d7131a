#include "tools/pack/xz_file_writer.h"

#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "brix/errors/user_error.h"

namespace valdex::pack {

namespace {
constexpr std::size_t OUTPUT_BUFFER_SIZE = 1024 * 1024;
}

struct XzFileWriter::State {
    std::filesystem::path file;
    int fd = -1;
    lzma_stream stream = LZMA_STREAM_INIT;
    std::vector<std::uint8_t> output = std::vector<std::uint8_t>(OUTPUT_BUFFER_SIZE);

    ~State() {
        lzma_end(&stream);
        if (fd >= 0) close(fd);
    }

    [[noreturn]] void fail(const std::string& what, int err = 0) const {
        throw brix::UserError(
            "Cannot write " + file.string() + (what.empty() ? "" : ": " + what),
            err ? std::make_exception_ptr(std::system_error(err, std::generic_category()))
                : nullptr);
    }

    void flush_output() {
        const std::size_t size = output.size() - stream.avail_out;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, output.data() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("", errno);
            done += static_cast<std::size_t>(n);
        }
        stream.next_out = output.data();
        stream.avail_out = output.size();
    }

    // Runs the encoder until it has taken all input (or, finishing, until the end).
    void code(lzma_action action) {
        for (;;) {
            const lzma_ret ret = lzma_code(&stream, action);
            if (ret != LZMA_OK && ret != LZMA_STREAM_END)
                fail("xz encoder error " + std::to_string(static_cast<int>(ret)));
            if (stream.avail_out == 0 || ret == LZMA_STREAM_END) flush_output();
            if (ret == LZMA_STREAM_END) return;
            if (action == LZMA_RUN && stream.avail_in == 0) return;
        }
    }
};

XzFileWriter::XzFileWriter(const std::filesystem::path& file, XzWriterOptions options)
    : state_(std::make_unique<State>()) {
    state_->file = file;
    state_->fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (state_->fd < 0) state_->fail("", errno);
    lzma_mt mt{};
    mt.threads = options.threads ? options.threads : lzma_cputhreads();
    if (mt.threads == 0) mt.threads = 1;
    mt.block_size = options.block_size;
    mt.timeout = 0;
    mt.preset = options.preset;
    mt.check = LZMA_CHECK_CRC64;
    const lzma_ret ret = lzma_stream_encoder_mt(&state_->stream, &mt);
    if (ret != LZMA_OK) state_->fail("cannot start the xz encoder (" + std::to_string(ret) + ")");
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
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
    state_->code(LZMA_FINISH);
    const int fd = state_->fd;
    state_->fd = -1;
    if (close(fd) != 0 && errno != EINTR) state_->fail("", errno);
}

}  // namespace valdex::pack
