// Turns a record into text by a record format, in one of three styles that
// name the record's fields (see LogRecord::field):
//   %  "[%(asctime)s] %(thread)6d %(name)s:%(levelname)s: %(message)s",
//      with width and alignment flags (percent_format.h);
//   {  "[{asctime}] {thread:>6} {name}:{levelname}: {message}", with fmt's
//      format mini-language and !r / !s (brix/text/brace_format.h);
//   $  "[$asctime] ${name}: $message" ("$$" for a "$").
// The error attached to a record (its cause chain and stack) and the stack
// text follow the message on lines of their own.
#pragma once

#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/logging/percent_format.h"
#include "brix/logging/record.h"
#include "brix/text/brace_format.h"
#include "brix/text/placeholders.h"
#include "brix/value/value.h"

namespace brix::logging {

enum class FormatStyle { Percent, Brace, Dollar };

// The style written "%", "{" or "$"; throws brix::ValueError for another text.
FormatStyle format_style(std::string_view style);
// The format of a style that shows the message alone: "%(message)s",
// "{message}" or "${message}".
std::string default_format(FormatStyle style);

// What a formatter takes besides its format, by the facility's names.
struct FormatOptions {
    // A strftime format for the asctime field; none: "%Y-%m-%d %H:%M:%S,mmm".
    std::optional<std::string> datefmt = std::nullopt;
    FormatStyle style = FormatStyle::Percent;
    // Check the format when the formatter is made; else a format that does
    // not parse fails each record it formats (the handler reports that).
    bool validate = true;
    // Values of fields that a record lacks.
    brix::Map defaults = {};
};

class Formatter {
  public:
    // A %-style `format` with `datefmt`. Throws brix::ValueError when
    // `format` does not parse.
    explicit Formatter(std::string format = "%(message)s",
                       std::optional<std::string> datefmt = std::nullopt);
    // `format` in `options.style`; throws brix::ValueError when it does not
    // parse and `options.validate` is set.
    Formatter(std::string format, FormatOptions options);
    virtual ~Formatter() = default;

    // The record's whole text; sets its `message` (and `asctime` when shown)
    // and caches the error text in `exc_text`.
    virtual std::string format(LogRecord& record) const;
    // The record's creation time in local time by `datefmt`.
    virtual std::string format_time(const LogRecord& record,
                                    const std::optional<std::string>& datefmt) const;
    // The text of an error: type, message, causes and stack.
    virtual std::string format_exception(const std::exception_ptr& error) const;
    // The record format filled from the record's fields (and the defaults).
    virtual std::string format_message(const LogRecord& record) const;
    // Whether the record format shows the asctime field.
    bool uses_time() const { return uses_time_; }

    const std::string& format_text() const { return format_; }
    const std::optional<std::string>& datefmt() const { return options_.datefmt; }
    const FormatOptions& options() const { return options_; }

  private:
    // Parses `format_` in its style; throws brix::ValueError.
    void parse();
    // The value of the field `key` for `record`: its own, else the default.
    std::optional<brix::Value> field(const LogRecord& record, std::string_view key) const;

    std::string format_;
    FormatOptions options_;
    PercentFormat percent_;
    std::vector<text::BracePiece> brace_;
    std::vector<text::PlaceholderPiece> dollar_;
    // Why an unchecked format does not parse; formatting a record throws it.
    std::optional<std::string> fault_;
    bool uses_time_ = false;
};

// Local time of `created_us` (microseconds since the epoch) by the strftime
// format `datefmt`.
std::string format_local_time(std::int64_t created_us, const std::string& datefmt);
// Calendar time `fields` by the strftime format `datefmt`.
std::string format_calendar_time(const std::tm& fields, const std::string& datefmt);

}  // namespace brix::logging
