#include "brix/logging/log_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brix/errors/error.h"

namespace brix::logging {
namespace {

class PlainFileStream : public LogStream {
  public:
    PlainFileStream(const std::filesystem::path& file, bool truncate)
        : file_(file), stream_(open_log_file(file, truncate)) {
        // Appending: ftell must give the end position before the first write.
        std::fseek(stream_, 0, SEEK_END);
    }
    ~PlainFileStream() override {
        if (stream_) std::fclose(stream_);
    }

    void write(std::string_view bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size() ||
            std::fflush(stream_) != 0) {
            throw brix::Error("cannot write to log file " + brix::quote_text(file_.string()) +
                              ": " + std::strerror(errno));
        }
    }
    void flush() override {
        if (stream_) std::fflush(stream_);
    }
    void close() override {
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
    }
    std::uint64_t position() const override {
        const long offset = stream_ ? std::ftell(stream_) : -1;
        return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
    }

  private:
    std::filesystem::path file_;
    std::FILE* stream_ = nullptr;
};

}  // namespace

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
