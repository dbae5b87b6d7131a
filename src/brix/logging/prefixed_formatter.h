// The program's formatters: sub-second time stamps, and a prefix (time,
// indentation, level...) that every line of a multi-line record is aligned
// under. A configuration names them as "ext://Brix.Logging.<Class>".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "brix/logging/formatter.h"

namespace brix::logging {

// A facility formatter whose %(asctime)s has sub-second precision.
class PreciseTimeFormatter : public Formatter {
  public:
    using Formatter::Formatter;

    // The local time of the record's creation. In `datefmt`, "%f" stands for
    // the microseconds (6 digits) and "%Nf" for their first N digits ("%3f":
    // milliseconds, cut off); the rest is strftime's. Without a `datefmt`:
    // "%Y-%m-%d %H:%M:%S.mmm".
    std::string format_time(const LogRecord& record,
                            const std::optional<std::string>& datefmt) const override;
};

// Formats the record by its main format, then puts a prefix (formatted from
// the same record) in front of the first line and as many blanks as the
// prefix shows in front of every further line, so multi-line messages and
// error traces stay aligned under their first line. Lines end where
// brix/text/lines.h says, and are joined with LF.
class PrefixedFormatter : public PreciseTimeFormatter {
  public:
    // `format`: the main format (by default the message alone); `prefix`:
    // the prefix's format (nothing when absent); `indent`: a format put
    // between prefix and each line; `color` false removes colours and links
    // from the main text (not from the prefix). `options` (date format,
    // style, ...) apply to all three formats. Throws brix::ValueError when a
    // format does not parse.
    explicit PrefixedFormatter(std::optional<std::string> format = std::nullopt,
                               std::optional<std::string> prefix = std::nullopt,
                               std::string indent = "", bool color = true,
                               const FormatOptions& options = {});

    // The whole text. The record's error and stack are formatted once, into
    // the main text, and then cleared from the record, so the prefix does
    // not repeat them (and later handlers see the record without them).
    std::string format(LogRecord& record) const override;

  private:
    PreciseTimeFormatter prefix_formatter_;
    std::unique_ptr<Formatter> indent_formatter_;
    bool color_;
};

}  // namespace brix::logging
