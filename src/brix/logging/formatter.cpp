#include "brix/logging/formatter.h"

#include <cstdio>
#include <ctime>

#include "brix/errors/error.h"
#include "brix/logging/platform.h"

namespace brix::logging {

Formatter::Formatter(std::string format, std::optional<std::string> datefmt)
    : format_(std::move(format)),
      datefmt_(std::move(datefmt)),
      parsed_(parse_percent_format(format_)) {
    for (const auto& piece : parsed_) {
        if (!piece.conversion) continue;
        if (!piece.conversion->key) {
            throw brix::ValueError("record format " + brix::quote_text(format_) +
                                   " has a conversion without a field name");
        }
        if (*piece.conversion->key == "asctime") uses_time_ = true;
    }
}

std::string Formatter::format(LogRecord& record) const {
    record.message = record.get_message();
    if (uses_time_) record.asctime = format_time(record, datefmt_);
    std::string text = format_message(record);
    if (record.exc_info && record.exc_text.empty()) {
        record.exc_text = format_exception(record.exc_info);
    }
    if (!record.exc_text.empty()) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += record.exc_text;
    }
    if (!record.stack_info.empty()) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += record.stack_info;
    }
    return text;
}

std::string Formatter::format_time(const LogRecord& record,
                                   const std::optional<std::string>& datefmt) const {
    if (datefmt) return format_local_time(record.created_us, *datefmt);
    char millis[8];
    std::snprintf(millis, sizeof millis, ",%03d",
                  static_cast<int>((record.created_us % 1'000'000) / 1000));
    return format_local_time(record.created_us, "%Y-%m-%d %H:%M:%S") + millis;
}

std::string Formatter::format_exception(const std::exception_ptr& error) const {
    std::string text = brix::describe_unexpected_error(error);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string Formatter::format_message(const LogRecord& record) const {
    return render_percent_format(parsed_, [&](std::string_view key) { return record.field(key); });
}

std::string format_local_time(std::int64_t created_us, const std::string& datefmt) {
    const auto seconds = static_cast<std::time_t>(created_us / 1'000'000);
    return format_calendar_time(local_time(seconds), datefmt);
}

std::string format_calendar_time(const std::tm& fields, const std::string& datefmt) {
    if (datefmt.empty()) return {};
    // strftime gives 0 both for "too small" and for an empty result, so grow
    // the buffer a few times before taking an empty result as real.
    std::string buffer(datefmt.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::size_t size =
            std::strftime(buffer.data(), buffer.size(), datefmt.c_str(), &fields);
        if (size > 0) return buffer.substr(0, size);
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

}  // namespace brix::logging
