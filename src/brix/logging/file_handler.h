// Writes records to a file, each record and a line end as one write followed
// by a flush. Rotating handlers build on it: they reopen, measure and close
// the file through the protected members, and may write to another kind of
// stream (open_stream).
//
// A file that does not take a record (a full disk) is reported once on the
// error-report stream, "Log file '{file}' cannot be written ({reason}); the
// records it cannot take are lost."; the handler goes on trying each later
// record, without reporting again, and the code that logged never knows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "brix/logging/handler.h"
#include "brix/logging/log_stream.h"
#include "brix/logging/text_encoder.h"

namespace brix::logging {

class FileHandler : public Handler {
  public:
    // `mode` "a" appends, "w" truncates; `encoding` (UTF-8 when absent)
    // converts the text; with `delay` the file opens at the first record.
    // Throws brix::ValueError for a bad mode or encoding and brix::Error
    // naming the file and the system's reason when it cannot be opened.
    explicit FileHandler(std::filesystem::path filename, std::string mode = "a",
                         std::optional<std::string> encoding = std::nullopt, bool delay = false);

    // The file's absolute path.
    const std::filesystem::path& filename() const { return filename_; }
    const std::string& mode() const { return mode_; }
    const std::optional<std::string>& encoding() const { return encoding_; }
    bool delay() const { return delay_; }
    bool is_open() const { return stream_ != nullptr; }
    // The open file's size (its end position); 0 when closed.
    std::uint64_t position() const;
    void flush() override;
    // Closes the file; a failure to write what was held is reported on the
    // error-report stream.
    void close() override;

  protected:
    // For subclasses whose open_stream differs: checks like the public
    // constructor but never opens (virtual calls do not reach a subclass
    // while it is being constructed); the subclass opens unless `delay`.
    struct DeferOpen {};
    FileHandler(std::filesystem::path filename, std::string mode,
                std::optional<std::string> encoding, bool delay, DeferOpen);

    // Opens when needed, then writes the formatted record and a line end.
    void emit(LogRecord& record) override;
    // Opens the stream (a no-op when it is open).
    void open();
    // The stream records go to: by default the plain file in `mode`.
    virtual std::unique_ptr<LogStream> open_stream();
    // Encodes `text` and writes it in one call; opens when needed.
    void write_text(std::string_view text);
    // Closes the stream, letting a failure to write what it held pass.
    void close_stream();
    // Reports a file that did not take a record, the first time only.
    void write_failed(const LogFileWriteError& error);

  private:
    std::filesystem::path filename_;
    std::string mode_;
    std::optional<std::string> encoding_;
    bool delay_;
    std::unique_ptr<TextEncoder> encoder_;
    std::unique_ptr<LogStream> stream_;
    std::set<std::filesystem::path> unwritable_;  // reported already
};

}  // namespace brix::logging
