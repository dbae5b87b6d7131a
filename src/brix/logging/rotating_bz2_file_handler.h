// Writes every record twice: to a plain log file F, and bzip2-compressed to
// F.bz2. It rotates by the size of F: F is emptied, F.bz2 becomes
// F.bz2.1.bz2 (the older ones move up to F.bz2.<backupCount>.bz2) and both
// start afresh, so only compressed history is kept.
//
// F.bz2 is always a valid bzip2 file (see bz2_log_stream.h); appending
// (mode "a", and always when rotating) adds new bzip2 streams to its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "brix/logging/rotating_handlers.h"

namespace brix::logging {

class RotatingBz2FileHandler : public handlers::RotatingFileHandler {
  public:
    // `filename` is F. `mode` "a" or "w" applies to F, and to F.bz2 when
    // `max_bytes` is 0 (F.bz2 is appended to otherwise); `encoding` is F's
    // only, F.bz2 holds UTF-8. With `delay` both open at the first record.
    // Throws like FileHandler, naming the file that cannot be opened.
    explicit RotatingBz2FileHandler(std::filesystem::path filename, std::string mode = "a",
                                    std::uint64_t max_bytes = 0, int backup_count = 0,
                                    std::optional<std::string> encoding = std::nullopt,
                                    bool delay = false);

    // F (filename() is F.bz2).
    const std::filesystem::path& plain_filename() const { return plain_filename_; }
    void flush() override;
    void close() override;

  protected:
    // Opens F, then F.bz2, and returns the compressed stream.
    std::unique_ptr<LogStream> open_stream() override;
    // Due when F holds something and the text would bring it to `max_bytes`
    // or beyond; the compressed file's size plays no part.
    bool should_rollover(const LogRecord& record, std::string_view text) override;
    // Writes what F.bz2 still holds (a failure stops the rotation before
    // anything is deleted), empties F, then shifts the compressed backups.
    void do_rollover() override;
    std::uint64_t current_size() override;
    bool rotates() const override { return max_bytes() > 0; }
    bool rotation_keeps_live_file() const override { return true; }
    // An eighth of `max_bytes`, at most 16 KiB: one stat for about 150
    // records of 100 bytes.
    std::uint64_t size_check_interval() const override;
    std::uint64_t live_file_position() const override;
    // F's lock: F.bz2 is locked only for each batch its stream writes, so
    // that two runs' bzip2 streams follow each other whole.
    std::filesystem::path lock_path() const override { return plain_filename_; }
    void write_record(std::string_view text) override;

  private:
    std::filesystem::path plain_filename_;
    bool truncate_next_open_;  // mode "w", until the files were opened once
    std::unique_ptr<TextEncoder> plain_encoder_;
    std::unique_ptr<LogStream> plain_;
};

}  // namespace brix::logging
