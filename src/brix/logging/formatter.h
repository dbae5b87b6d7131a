// Turns a record into text with a %-style record format such as
// "[%(asctime)s] %(thread)6d %(name)s:%(levelname)s: %(message)s": any record
// field (see LogRecord::field) by name, with width and alignment flags. The
// error attached to a record (its cause chain and stack) and the stack text
// follow the message on lines of their own.
#pragma once

#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include "brix/logging/percent_format.h"
#include "brix/logging/record.h"

namespace brix::logging {

class Formatter {
  public:
    // `format`: the record format; `datefmt`: a strftime format for
    // %(asctime)s, by default "%Y-%m-%d %H:%M:%S,mmm" (milliseconds).
    // Throws brix::ValueError when `format` does not parse.
    explicit Formatter(std::string format = "%(message)s",
                       std::optional<std::string> datefmt = std::nullopt);
    virtual ~Formatter() = default;

    // The record's whole text; sets its `message` (and `asctime` when shown)
    // and caches the error text in `exc_text`.
    virtual std::string format(LogRecord& record) const;
    // The record's creation time in local time by `datefmt`.
    virtual std::string format_time(const LogRecord& record,
                                    const std::optional<std::string>& datefmt) const;
    // The text of an error: type, message, causes and stack.
    virtual std::string format_exception(const std::exception_ptr& error) const;
    // The record format filled from the record's fields.
    virtual std::string format_message(const LogRecord& record) const;
    // Whether the record format shows %(asctime).
    bool uses_time() const { return uses_time_; }

    const std::string& format_text() const { return format_; }
    const std::optional<std::string>& datefmt() const { return datefmt_; }

  private:
    std::string format_;
    std::optional<std::string> datefmt_;
    PercentFormat parsed_;
    bool uses_time_ = false;
};

// Local time of `created_us` (microseconds since the epoch) by the strftime
// format `datefmt`.
std::string format_local_time(std::int64_t created_us, const std::string& datefmt);
// Calendar time `fields` by the strftime format `datefmt`.
std::string format_calendar_time(const std::tm& fields, const std::string& datefmt);

}  // namespace brix::logging
