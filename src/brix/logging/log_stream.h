// An open log file as file handlers write it: each call hands over the bytes
// of one or more whole records. The plain stream writes them through at
// once; other streams (the compressed one) may hold them for a while.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "brix/errors/error.h"

namespace brix::logging {

// A write to a log file that failed (a full disk, a file size limit): its
// message is "cannot write to log file '{file}': {reason}".
class LogFileWriteError : public brix::Error {
  public:
    LogFileWriteError(std::filesystem::path file, std::string reason);
    const std::filesystem::path& file() const { return file_; }
    // The system's words alone ("No space left on device").
    const std::string& reason() const { return reason_; }

  private:
    std::filesystem::path file_;
    std::string reason_;
};

class LogStream {
  public:
    virtual ~LogStream() = default;
    // Writes `bytes`; throws LogFileWriteError when the file does not take
    // them.
    virtual void write(std::string_view bytes) = 0;
    // Puts whatever the stream still holds into the file; throws like write.
    virtual void flush() = 0;
    // Flushes and closes; later calls do nothing. Throws like write.
    virtual void close() = 0;
    // The plain file's size (what it held when opened and what was written
    // since); for other streams, the bytes handed to them.
    virtual std::uint64_t position() const = 0;
};

// Opens `file` in binary mode for appending (or, with `truncate`, emptied
// first). Throws brix::Error naming the file and the system's reason.
std::FILE* open_log_file(const std::filesystem::path& file, bool truncate);

// The plain file `file`, appended to or (with `truncate`) emptied first; every
// write goes to the system at once. Throws brix::Error naming the file and
// the system's reason when it cannot be opened.
std::unique_ptr<LogStream> open_plain_stream(const std::filesystem::path& file, bool truncate);

}  // namespace brix::logging
