#include "brix/logging/rotating_bz2_file_handler.h"

#include <algorithm>

#include "brix/errors/error.h"
#include "brix/logging/bz2_log_stream.h"

namespace brix::logging {
namespace {

std::filesystem::path with_bz2(std::filesystem::path file) {
    file += ".bz2";
    return file;
}

}  // namespace

RotatingBz2FileHandler::RotatingBz2FileHandler(std::filesystem::path filename, std::string mode,
                                               std::uint64_t max_bytes, int backup_count,
                                               std::optional<std::string> encoding, bool delay)
    : RotatingFileHandler(with_bz2(filename), mode, max_bytes, backup_count, std::nullopt, delay,
                          DeferOpen{}),
      plain_filename_(std::filesystem::absolute(filename)),
      truncate_next_open_(mode == "w") {
    if (encoding && !is_utf8_name(*encoding))
        plain_encoder_ = std::make_unique<TextEncoder>(*encoding);
    set_namer([](const std::filesystem::path& proposed) { return with_bz2(proposed); });
    if (!delay) open();
}

std::unique_ptr<LogStream> RotatingBz2FileHandler::open_stream() {
    if (plain_) plain_->close();
    plain_ = open_plain_stream(plain_filename_, truncate_next_open_);
    auto compressed = open_bz2_stream(filename(), truncate_next_open_ && mode() == "w");
    // "w" empties the files when the handler starts, not when it reopens
    // them after a rotation or a failure.
    truncate_next_open_ = false;
    return compressed;
}

bool RotatingBz2FileHandler::should_rollover(const LogRecord&, std::string_view text) {
    if (max_bytes() == 0) return false;
    const std::uint64_t size = current_size();
    return size > 0 && size + text.size() >= max_bytes() && !is_special_file(filename());
}

std::uint64_t RotatingBz2FileHandler::current_size() {
    if (const auto size = live_size()) return *size;
    open();
    return plain_ ? plain_->position() : 0;
}

std::uint64_t RotatingBz2FileHandler::size_check_interval() const {
    return std::min<std::uint64_t>(16 * 1024, max_bytes() / 8);
}

std::uint64_t RotatingBz2FileHandler::live_file_position() const {
    return plain_ ? plain_->position() : 0;
}

void RotatingBz2FileHandler::do_rollover() {
    close_stream();
    if (plain_) {
        plain_->close();
        plain_.reset();
    }
    // Emptied, not deleted: F stays the same file, so the lock other runs
    // wait for on it stays the lock, and their handles on it stay valid.
    std::error_code ec;
    std::filesystem::resize_file(plain_filename_, 0, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw brix::Error("cannot empty " + brix::quote_text(plain_filename_.string()) + ": " +
                          ec.message());
    }
    RotatingFileHandler::do_rollover();
}

void RotatingBz2FileHandler::write_record(std::string_view text) {
    // Encoded first: a text F's encoding cannot hold goes to neither file.
    const std::string encoded = plain_encoder_ ? plain_encoder_->encode(text) : std::string();
    // Each file takes the record whether or not the other could.
    try {
        write_text(text);
    } catch (const LogFileWriteError& error) {
        write_failed(error);
    }
    if (!plain_) plain_ = open_plain_stream(plain_filename_, false);
    plain_->write(plain_encoder_ ? std::string_view(encoded) : text);
}

void RotatingBz2FileHandler::flush() {
    std::lock_guard lock(mutex());
    if (plain_) plain_->flush();
    RotatingFileHandler::flush();
}

void RotatingBz2FileHandler::close() {
    std::lock_guard lock(mutex());
    if (plain_) {
        plain_->close();
        plain_.reset();
    }
    RotatingFileHandler::close();
}

}  // namespace brix::logging
