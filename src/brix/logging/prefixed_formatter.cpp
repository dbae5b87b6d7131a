/*
 * Implements sub-second time stamps and the aligned, prefixed record layout.
 * PreciseTimeFormatter::format_time works out the microsecond part of the record's creation time
 * and hands a rewritten strftime pattern to format_local_time. PrefixedFormatter::format first
 * renders the main text, then clears the record's error and stack, then renders the prefix and
 * indent from that same record and joins the main text's lines under them. The order matters:
 * clearing comes after the main text, so only the main text carries the trace.
 */
#include "brix/logging/prefixed_formatter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "brix/text/lines.h"
#include "brix/text/strip_ansi.h"
#include "brix/text/utf8.h"

namespace brix::logging {
namespace {

constexpr std::int64_t MICROS = 1'000'000;

// Each "%f" or "%Nf" of `datefmt` replaced by the first N (at most 6) digits
// of `micros`; "%%" stays for strftime.
std::string put_fraction(const std::string& datefmt, int micros) {
    // micros stays in 0..999999, so "%06d" writes exactly six digits plus the terminator.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06d", micros);
    std::string out;
    for (std::size_t i = 0; i < datefmt.size(); ++i) {
        if (datefmt[i] != '%' || i + 1 == datefmt.size()) {
            out += datefmt[i];
            continue;
        }
        if (datefmt[i + 1] == '%') {
            out += "%%";
            ++i;
            continue;
        }
        // end skips any digits after '%'; only a run that ends in 'f' is a fraction, so "%3d" is
        // copied through with its '%' and left for strftime.
        std::size_t end = i + 1;
        while (end < datefmt.size() && datefmt[end] >= '0' && datefmt[end] <= '9') ++end;
        if (end == datefmt.size() || datefmt[end] != 'f') {
            out += datefmt[i];
            continue;
        }
        // A bare "%f" takes six digits; an explicit count is clamped to 6 as it builds, so "%3f"
        // on 123456 gives "123", "%9f" all six and "%0f" none.
        std::size_t count = end > i + 1 ? 0 : 6;
        for (std::size_t d = i + 1; d < end; ++d) {
            count =
                std::min<std::size_t>(6, count * 10 + static_cast<std::size_t>(datefmt[d] - '0'));
        }
        out.append(digits, count);
        // i lands on the 'f', and the loop's ++i steps past it.
        i = end;
    }
    return out;
}

}  // namespace

std::string PreciseTimeFormatter::format_time(const LogRecord& record,
                                              const std::optional<std::string>& datefmt) const {
    // The double modulo keeps the fraction non-negative for times before the epoch: -1 us gives
    // 999999.
    const std::int64_t micros = ((record.created_us % MICROS) + MICROS) % MICROS;
    if (datefmt && !datefmt->empty()) {
        return format_local_time(record.created_us,
                                 put_fraction(*datefmt, static_cast<int>(micros)));
    }
    char millis[8];
    // Milliseconds are cut off, not rounded: 999999 us prints ".999".
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(micros / 1000));
    return format_local_time(record.created_us, "%Y-%m-%d %H:%M:%S") + millis;
}

PrefixedFormatter::PrefixedFormatter(std::optional<std::string> format,
                                     std::optional<std::string> prefix, std::string indent,
                                     bool color, const FormatOptions& options)
    : PreciseTimeFormatter(format.value_or(default_format(options.style)), options),
      prefix_formatter_(prefix.value_or(""), options),
      indent_formatter_(indent.empty() ? nullptr
                                       : std::make_unique<Formatter>(std::move(indent), options)),
      color_(color) {}

std::string PrefixedFormatter::format(LogRecord& record) const {
    std::string text = PreciseTimeFormatter::format(record);
    record.stack_info.clear();
    record.exc_text.clear();
    record.exc_info = nullptr;
    const std::string prefix = prefix_formatter_.format(record);
    const std::string indent = indent_formatter_ ? indent_formatter_->format(record) : "";
    if (!color_) text = text::strip_ansi(text);

    // The blanks count the code points the prefix shows once escape codes are removed, so a
    // coloured level name does not widen the continuation indent.
    const std::string under_prefix(brix::text::code_point_count(text::strip_ansi(prefix)), ' ');
    std::string out;
    bool first = true;
    std::vector<std::string_view> lines = text::split_lines(text, text::LineEnds::Drop);
    if (lines.empty()) lines.emplace_back();  // the prefix alone
    for (const std::string_view line : lines) {
        if (!first) out += '\n';
        out += first ? prefix : under_prefix;
        out += indent;
        out += line;
        first = false;
    }
    return out;
}

}  // namespace brix::logging
