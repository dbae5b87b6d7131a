#include "brix/logging/prefixed_formatter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "brix/text/strip_ansi.h"
#include "brix/text/utf8.h"

namespace brix::logging {
namespace {

constexpr std::int64_t MICROS = 1'000'000;

// Each "%f" or "%Nf" of `datefmt` replaced by the first N (at most 6) digits
// of `micros`; "%%" stays for strftime.
std::string put_fraction(const std::string& datefmt, int micros) {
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
        std::size_t end = i + 1;
        while (end < datefmt.size() && datefmt[end] >= '0' && datefmt[end] <= '9') ++end;
        if (end == datefmt.size() || datefmt[end] != 'f') {
            out += datefmt[i];
            continue;
        }
        std::size_t count = end > i + 1 ? 0 : 6;
        for (std::size_t d = i + 1; d < end; ++d) {
            count =
                std::min<std::size_t>(6, count * 10 + static_cast<std::size_t>(datefmt[d] - '0'));
        }
        out.append(digits, count);
        i = end;
    }
    return out;
}

// The lines of `text` without their line ends ("\n", "\r\n" or "\r"); an
// empty text is one empty line, and a final line end starts no new line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace

std::string PreciseTimeFormatter::format_time(const LogRecord& record,
                                              const std::optional<std::string>& datefmt) const {
    const std::int64_t micros = ((record.created_us % MICROS) + MICROS) % MICROS;
    if (datefmt && !datefmt->empty()) {
        return format_local_time(record.created_us,
                                 put_fraction(*datefmt, static_cast<int>(micros)));
    }
    char millis[8];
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

    const std::string under_prefix(brix::text::code_point_count(text::strip_ansi(prefix)), ' ');
    std::string out;
    bool first = true;
    for (const auto line : split_lines(text)) {
        if (!first) out += '\n';
        out += first ? prefix : under_prefix;
        out += indent;
        out += line;
        first = false;
    }
    return out;
}

}  // namespace brix::logging
