/*
 * Implements the four record filters. Each filter() computes one value from the record, the
 * logging thread's scope depth or the level, and stores it with LogRecord::assign_field;
 * StripAnsiFilter instead rewrites msg. Each returns true, so none drops a record. Constructors
 * check their arguments through the helpers in the anonymous namespace and throw
 * brix::UserValueError, so a bad configuration fails when the filter is built rather than on every
 * record.
 */
#include "brix/logging/record_filters.h"

#include <fmt/format.h>

#include "brix/errors/user_error.h"
#include "brix/logging/levels.h"
#include "brix/logging/logging_scope.h"
#include "brix/text/colored.h"
#include "brix/text/strip_ansi.h"
#include "brix/text/utf8.h"

namespace brix::logging {
namespace {

// A field a filter writes needs a name; a standard one is rewritten in place
// (a filter may colour %(levelname)s itself).
std::string checked_field(std::string field) {
    if (field.empty()) throw brix::UserValueError("the record field of a filter must have a name");
    return field;
}

// Absent and 0 both pass; only a negative count throws, and `what` names the argument in the
// message, e.g. "max_size must not be negative, not -3".
std::optional<int> checked_count(std::optional<int> count, const char* what) {
    if (count && *count < 0) {
        throw brix::UserValueError(std::string(what) + " must not be negative, not " +
                                   std::to_string(*count));
    }
    return count;
}

// Letters, digits and "_"; bytes of non-ASCII characters count as letters.
bool is_word_byte(unsigned char c) {
    return c == '_' || c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// `text` in the colour of `level`; unchanged for levels without one.
std::string level_colored(int level, std::string_view text) {
    // Only these four levels are matched exactly, so a custom level number between them, such as
    // 25, gets no colour at all.
    switch (level) {
        case ERROR:
            return text::colored_text(text::Color::Red, text);
        case WARNING:
            return text::colored_text(text::Color::Yellow, text);
        case DEBUG:
            return text::colored_text(text::Color::DarkCyan, text);
        case CRITICAL:
            return "\x1b[37m\x1b[41m" + std::string(text) + "\x1b[0m";
        default:
            return std::string(text);
    }
}

// fmt::runtime is needed because the format arrives at run time; a malformed format throws
// fmt::format_error here.
std::string format_level_name(const std::string& format, const std::string& level_name) {
    return fmt::format(fmt::runtime(format), level_name);
}

}  // namespace

AddColorLevelNameFilter::AddColorLevelNameFilter(std::string record_field, std::string format,
                                                 std::string name)
    : Filter(std::move(name)),
      record_field_(checked_field(std::move(record_field))),
      format_(std::move(format)) {
    // Formats a sample name once so a format fmt rejects fails at construction instead of throwing
    // from filter() on every record.
    try {
        format_level_name(format_, "WARNING");
    } catch (const fmt::format_error& e) {
        throw brix::UserValueError("level name format " + brix::quote_text(format_) +
                                   " is not a brace format with one field: " + e.what());
    }
}

bool AddColorLevelNameFilter::filter(LogRecord& record) {
    const std::string text = format_level_name(format_, record.levelname);
    std::string colored;
    // Splits the formatted text into alternating runs of word and non-word bytes and colours only
    // the word runs. With format "[{:<8}]" and level "WARNING" the text is "[WARNING ]", giving
    // the runs "[", "WARNING" and " ]", so only "WARNING" is coloured.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        const bool word = is_word_byte(static_cast<unsigned char>(text[i]));
        // A run ends at the first byte whose word/non-word kind differs from the run's first byte,
        // so each pass of the outer loop advances by at least one byte.
        while (end < text.size() && is_word_byte(static_cast<unsigned char>(text[end])) == word) {
            ++end;
        }
        const std::string_view run = std::string_view(text).substr(i, end - i);
        colored += word ? level_colored(record.levelno, run) : std::string(run);
        i = end;
    }
    record.assign_field(record_field_, colored);
    return true;
}

bool StripAnsiFilter::filter(LogRecord& record) {
    record.msg = text::strip_ansi_escapes(record.msg);
    return true;
}

AddLoggerNameShortcutFilter::AddLoggerNameShortcutFilter(std::string record_field,
                                                         std::string prefix, std::string name,
                                                         std::optional<int> part_count,
                                                         std::optional<int> max_size)
    : Filter(std::move(name)),
      record_field_(checked_field(std::move(record_field))),
      prefix_(std::move(prefix)),
      part_count_(checked_count(part_count, "part_count")),
      max_size_(checked_count(max_size, "max_size")) {}

std::string AddLoggerNameShortcutFilter::shorten(const std::string& logger_name) const {
    std::string result = logger_name;
    // 0 is treated like absent, so neither a negative value nor 0 ever reaches the dot count.
    if (part_count_ && *part_count_ > 0) {
        // A name of more than `part_count` parts has that many dots or more:
        // the parts after the part_count-th dot from the end are kept.
        int dots = 0;
        // `i-- > 0` walks from the last byte down to index 0 without the unsigned index wrapping.
        // With part_count 2, "a.b.c.d" meets its second dot from the end before "c" and becomes
        // prefix + "c.d"; "a.b" has only one dot and is left whole, without the prefix.
        for (std::size_t i = result.size(); i-- > 0;) {
            if (result[i] == '.' && ++dots == *part_count_) {
                result = prefix_ + result.substr(i + 1);
                break;
            }
        }
    }
    if (max_size_ && *max_size_ > 0) {
        // The cut comes after the prefix was added, so the prefix counts toward max_size_.
        result = std::string(
            brix::text::code_point_prefix(result, static_cast<std::size_t>(*max_size_)));
    }
    return result;
}

bool AddLoggerNameShortcutFilter::filter(LogRecord& record) {
    record.assign_field(record_field_, shorten(record.name));
    return true;
}

AddLoggingScopeIndentFilter::AddLoggingScopeIndentFilter(std::string indent,
                                                         std::string record_field, std::string name)
    : Filter(std::move(name)),
      indent_(std::move(indent)),
      record_field_(checked_field(std::move(record_field))),
      size_field_(checked_field(record_field_ + "_size")) {}

bool AddLoggingScopeIndentFilter::filter(LogRecord& record) {
    const int depth = logging_scope();
    std::string text;
    // A non-positive depth reserves nothing and yields an empty indent, while the size field still
    // receives the depth exactly as logging_scope() returned it.
    text.reserve(indent_.size() * static_cast<std::size_t>(depth > 0 ? depth : 0));
    for (int i = 0; i < depth; ++i) text += indent_;
    record.assign_field(record_field_, text);
    record.assign_field(size_field_, depth);
    return true;
}

}  // namespace brix::logging
