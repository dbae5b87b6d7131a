/*
 * Implements the file handler. The public constructor delegates to the deferring one for the mode
 * check and encoder set-up, then opens unless delayed; subclasses call the deferring one and open
 * themselves. Each record is formatted, given a line end, encoded, and written after opening the
 * stream if needed. A LogFileWriteError from writing, flushing or closing goes to write_failed,
 * which reports each file path once through the set unwritable_.
 */
#include "brix/logging/file_handler.h"

#include "brix/errors/error.h"
#include "brix/os/utf8_path.h"

namespace brix::logging {

FileHandler::FileHandler(std::filesystem::path filename, std::string mode,
                         std::optional<std::string> encoding, bool delay)
    : FileHandler(std::move(filename), std::move(mode), std::move(encoding), delay, DeferOpen{}) {
    if (!delay_) open();
}

FileHandler::FileHandler(std::filesystem::path filename, std::string mode,
                         std::optional<std::string> encoding, bool delay, DeferOpen)
    : filename_(std::filesystem::absolute(filename)),
      mode_(std::move(mode)),
      encoding_(std::move(encoding)),
      delay_(delay) {
    if (mode_ != "a" && mode_ != "w") {
        throw brix::ValueError("unsupported mode " + brix::quote_text(mode_) + " for log file " +
                               brix::quote_text(filename_.string()) + " (use 'a' or 'w')");
    }
    // A UTF-8 name gets no encoder, and write_text then writes the text unchanged.
    if (encoding_ && !is_utf8_name(*encoding_))
        encoder_ = std::make_unique<TextEncoder>(*encoding_);
}

std::uint64_t FileHandler::position() const {
    return stream_ ? stream_->position() : 0;
}

void FileHandler::flush() {
    std::lock_guard lock(mutex());
    try {
        if (stream_) stream_->flush();
    } catch (const LogFileWriteError& error) {
        write_failed(error);
    }
}

void FileHandler::close() {
    std::lock_guard lock(mutex());
    try {
        close_stream();
    } catch (const LogFileWriteError& error) {
        write_failed(error);
    } catch (...) {
        report_logging_problem("Closing log file " + brix::quote_text(filename_.string()) +
                               " failed: " + brix::error_text(std::current_exception()));
    }
}

void FileHandler::emit(LogRecord& record) {
    std::string text = format(record);
    text += '\n';
    try {
        write_text(text);
    } catch (const LogFileWriteError& error) {
        write_failed(error);
    }
}

void FileHandler::write_failed(const LogFileWriteError& error) {
    // insert returns false for a path already in the set, so a repeated failure on the same file
    // returns silently, while a different file gets its own report.
    if (!unwritable_.insert(error.file()).second) return;
    report_logging_problem("Log file " + brix::quote_text(os::path_utf8(error.file())) +
                           " cannot be written (" + error.reason() +
                           "); the records it cannot take are lost.");
}

void FileHandler::open() {
    if (!stream_) stream_ = open_stream();
}

std::unique_ptr<LogStream> FileHandler::open_stream() {
    return open_plain_stream(filename_, mode_ == "w");
}

void FileHandler::write_text(std::string_view text) {
    // Encoded before open(), so if encoding throws, a delayed file has not been opened yet.
    const std::string encoded = encoder_ ? encoder_->encode(text) : std::string();
    open();
    stream_->write(encoder_ ? std::string_view(encoded) : text);
}

void FileHandler::close_stream() {
    // Dropped first: a stream that fails to close is not used again.
    std::unique_ptr<LogStream> stream = std::move(stream_);
    if (stream) stream->close();
}

}  // namespace brix::logging
