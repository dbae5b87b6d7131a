#include "brix/logging/log_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brix/errors/error.h"
#include "brix/os/utf8_path.h"

namespace brix::logging {
namespace {

class PlainFileStream : public LogStream {
  public:
    PlainFileStream(const std::filesystem::path& file, bool truncate)
        : file_(file), stream_(open_log_file(file, truncate)) {
        // Unbuffered: each record goes to the system in one write, and one
        // the file did not take is not written again later out of turn.
        std::setvbuf(stream_, nullptr, _IONBF, 0);
        // Counted from here on, without asking the system at every record.
        std::fseek(stream_, 0, SEEK_END);
        const long end = std::ftell(stream_);
        position_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }
    ~PlainFileStream() override {
        if (stream_) std::fclose(stream_);
    }

    void write(std::string_view bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size() ||
            std::fflush(stream_) != 0) {
            const int error = errno;
            std::clearerr(stream_);
            throw LogFileWriteError(file_, std::strerror(error));
        }
        position_ += bytes.size();
    }
    void flush() override {
        if (stream_) std::fflush(stream_);
    }
    void close() override {
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
        position_ = 0;
    }
    std::uint64_t position() const override { return position_; }

  private:
    std::filesystem::path file_;
    std::FILE* stream_ = nullptr;
    std::uint64_t position_ = 0;
};

}  // namespace

LogFileWriteError::LogFileWriteError(std::filesystem::path file, std::string reason)
    : brix::Error("cannot write to log file " + brix::quote_text(os::path_utf8(file)) + ": " +
                  reason),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

std::FILE* open_log_file(const std::filesystem::path& file, bool truncate) {
    // Binary mode: the text is written exactly as formatted and encoded.
#ifdef _WIN32
    std::FILE* stream = ::_wfopen(file.c_str(), truncate ? L"wb" : L"ab");
#else
    std::FILE* stream = std::fopen(file.c_str(), truncate ? "wb" : "ab");
#endif
    if (!stream) {
        throw brix::Error("cannot open log file " + brix::quote_text(file.string()) + ": " +
                          std::strerror(errno));
    }
    return stream;
}

std::unique_ptr<LogStream> open_plain_stream(const std::filesystem::path& file, bool truncate) {
    return std::make_unique<PlainFileStream>(file, truncate);
}

}  // namespace brix::logging
