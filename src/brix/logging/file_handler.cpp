#include "brix/logging/file_handler.h"

#include <cerrno>
#include <cstring>

#include "brix/errors/error.h"

namespace brix::logging {

FileHandler::FileHandler(std::filesystem::path filename, std::string mode,
                         std::optional<std::string> encoding, bool delay)
    : filename_(std::filesystem::absolute(filename)),
      mode_(std::move(mode)),
      encoding_(std::move(encoding)),
      delay_(delay) {
    if (mode_ != "a" && mode_ != "w") {
        throw brix::ValueError("unsupported mode " + brix::quote_text(mode_) + " for log file " +
                               brix::quote_text(filename_.string()) + " (use 'a' or 'w')");
    }
    if (encoding_ && !is_utf8_name(*encoding_))
        encoder_ = std::make_unique<TextEncoder>(*encoding_);
    if (!delay_) open();
}

FileHandler::~FileHandler() {
    if (file_) std::fclose(file_);
}

std::uint64_t FileHandler::position() const {
    if (!file_) return 0;
    const long offset = std::ftell(file_);
    return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

void FileHandler::flush() {
    std::lock_guard lock(mutex());
    if (file_) std::fflush(file_);
}

void FileHandler::close() {
    std::lock_guard lock(mutex());
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void FileHandler::emit(LogRecord& record) {
    std::string text = format(record);
    text += '\n';
    write_text(text);
}

void FileHandler::open() {
    if (file_) return;
        // Binary mode: the text is written exactly as formatted and encoded.
#ifdef _WIN32
    file_ = ::_wfopen(filename_.c_str(), mode_ == "w" ? L"wb" : L"ab");
#else
    file_ = std::fopen(filename_.c_str(), mode_ == "w" ? "wb" : "ab");
#endif
    if (!file_) {
        throw brix::Error("cannot open log file " + brix::quote_text(filename_.string()) + ": " +
                          std::strerror(errno));
    }
    // Appending: ftell must give the end position before the first write.
    std::fseek(file_, 0, SEEK_END);
}

void FileHandler::write_text(std::string_view text) {
    const std::string encoded = encoder_ ? encoder_->encode(text) : std::string();
    const std::string_view bytes = encoder_ ? std::string_view(encoded) : text;
    open();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
        throw brix::Error("cannot write to log file " + brix::quote_text(filename_.string()) +
                          ": " + std::strerror(errno));
    }
}

}  // namespace brix::logging
