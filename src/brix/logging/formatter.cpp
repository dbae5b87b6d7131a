/*
 * Parses a record format once, at construction, in its chosen style, and fills it from each
 * record's fields when formatting. format sets message, sets asctime only when the format uses it,
 * then appends the cached exception text and the stack text on lines of their own. With validate
 * off, a parse failure is kept in fault_ and thrown for each record from format_message. The free
 * functions render microsecond timestamps through strftime, growing the buffer as needed.
 */
#include "brix/logging/formatter.h"

#include <cstdio>
#include <ctime>

#include "brix/errors/error.h"
#include "brix/logging/platform.h"

namespace brix::logging {

FormatStyle format_style(std::string_view style) {
    if (style == "%") return FormatStyle::Percent;
    if (style == "{") return FormatStyle::Brace;
    if (style == "$") return FormatStyle::Dollar;
    throw brix::ValueError("style " + brix::quote_text(style) + " is none of '%', '{' and '$'");
}

std::string default_format(FormatStyle style) {
    switch (style) {
        case FormatStyle::Brace:
            return "{message}";
        case FormatStyle::Dollar:
            return "${message}";
        case FormatStyle::Percent:
            break;
    }
    return "%(message)s";
}

Formatter::Formatter(std::string format, std::optional<std::string> datefmt)
    : Formatter(std::move(format), FormatOptions{.datefmt = std::move(datefmt)}) {}

Formatter::Formatter(std::string format, FormatOptions options)
    : format_(std::move(format)), options_(std::move(options)) {
    try {
        parse();
    } catch (const brix::ValueError& e) {
        // Only ValueError is caught; with validate set it leaves the constructor.
        if (options_.validate) throw;
        fault_ = e.message();
    }
}

void Formatter::parse() {
    // Notes only whether asctime is named, so format computes the time just for formats that show
    // it.
    const auto named = [&](std::string_view key) {
        if (key == "asctime") uses_time_ = true;
    };
    switch (options_.style) {
        case FormatStyle::Percent:
            percent_ = parse_percent_format(format_);
            for (const auto& piece : percent_) {
                if (!piece.conversion) continue;
                if (!piece.conversion->key) {
                    throw brix::ValueError("record format " + brix::quote_text(format_) +
                                           " has a conversion without a field name");
                }
                named(*piece.conversion->key);
            }
            break;
        case FormatStyle::Brace:
            brace_ = text::parse_brace_format(format_);
            for (const auto& piece : brace_) {
                if (!piece.field) continue;
                // Positional fields are refused: a record supplies values only by name.
                if (piece.field->positional())
                    throw brix::ValueError("record format " + brix::quote_text(format_) +
                                           " has a field without a name: {" + piece.field->text +
                                           "}");
                named(piece.field->name);
            }
            break;
        case FormatStyle::Dollar:
            dollar_ = text::parse_placeholders(format_);
            for (const auto& piece : dollar_)
                if (piece.name) named(*piece.name);
            break;
    }
}

std::string Formatter::format(LogRecord& record) const {
    record.message = record.get_message();
    // Other formats leave the record's asctime as it was.
    if (uses_time_) record.asctime = format_time(record, options_.datefmt);
    std::string text = format_message(record);
    // Cached on the record, so a second handler formatting the same record reuses the text instead
    // of describing the error again.
    if (record.exc_info && record.exc_text.empty()) {
        record.exc_text = format_exception(record.exc_info);
    }
    if (!record.exc_text.empty()) {
        // A newline is added only when the text lacks one, so each block starts on its own line
        // without blank lines between.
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
    // created_us % 1'000'000 is the microseconds within the second, and / 1000 makes milliseconds:
    // 5'123'456 gives ",123". The 8-byte buffer holds comma, digits and terminator.
    std::snprintf(millis, sizeof millis, ",%03d",
                  static_cast<int>((record.created_us % 1'000'000) / 1000));
    return format_local_time(record.created_us, "%Y-%m-%d %H:%M:%S") + millis;
}

std::string Formatter::format_exception(const std::exception_ptr& error) const {
    std::string text = brix::describe_unexpected_error(error);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::optional<brix::Value> Formatter::field(const LogRecord& record, std::string_view key) const {
    if (auto value = record.field(key)) return value;
    // The record's own field wins; defaults fill only fields it lacks.
    if (const brix::Value* fallback = options_.defaults.find(brix::Value(key))) return *fallback;
    return std::nullopt;
}

std::string Formatter::format_message(const LogRecord& record) const {
    // Thrown for every record, so an unchecked bad format fails through the handler's error report
    // rather than at construction.
    if (fault_) throw brix::ValueError(*fault_);
    const auto lookup = [&](std::string_view key) { return field(record, key); };
    const auto found = [&](std::string_view key) {
        auto value = lookup(key);
        if (!value)
            throw brix::ValueError("Formatting field not found in record: " +
                                   brix::quote_text(key));
        return std::move(*value);
    };
    std::string out;
    switch (options_.style) {
        case FormatStyle::Percent:
            // Passes lookup, not found, so a missing field here is handled by
            // render_percent_format.
            return render_percent_format(percent_, lookup);
        case FormatStyle::Brace:
            for (const auto& piece : brace_) {
                out += piece.literal;
                if (piece.field)
                    out +=
                        text::format_brace_field(*piece.field, found(piece.field->name), format_);
            }
            break;
        case FormatStyle::Dollar:
            for (const auto& piece : dollar_) {
                out += piece.literal;
                if (piece.name) out += found(*piece.name).str();
            }
            break;
    }
    return out;
}

std::string format_local_time(std::int64_t created_us, const std::string& datefmt) {
    const auto seconds = static_cast<std::time_t>(created_us / 1'000'000);
    return format_calendar_time(local_time(seconds), datefmt);
}

std::string format_calendar_time(const std::tm& fields, const std::string& datefmt) {
    // Returned at once, since the loop cannot tell an empty result from a buffer too small.
    if (datefmt.empty()) return {};
    // strftime gives 0 both for "too small" and for an empty result, so grow
    // the buffer a few times before taking an empty result as real.
    std::string buffer(datefmt.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::size_t size =
            std::strftime(buffer.data(), buffer.size(), datefmt.c_str(), &fields);
        if (size > 0) return buffer.substr(0, size);
        // For a 10-character format the tries use 104, 416, 1664 and 6656 bytes before giving up
        // with empty text.
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

}  // namespace brix::logging
