/*
 * Adapts the facility's timed rotating handler so that rotated files carry the time stamp before
 * the live file's extensions and pass through the chosen compressor and line processor. The
 * constructor installs the rotator and namer, splits the file name, and sets the pattern that
 * recognises rotated files before opening the live file.
 */
#include "brix/logging/timed_rotating_file_handler.h"

#include <charconv>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "brix/logging/registry.h"

namespace brix::logging {
namespace {

namespace fs = std::filesystem;

// `text` as a regular expression that matches exactly it.
std::string regex_literal(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Each regex metacharacter gets a backslash, so ".log.bz2" becomes "\.log\.bz2".
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// The base is built with DeferOpen so that nothing is opened before the rotator, namer and pattern
// exist; the final open() does that unless delay is set.
TimedRotatingFileHandler::TimedRotatingFileHandler(fs::path filename,
                                                   handlers::TimedRotation rotation,
                                                   std::optional<std::string> compression,
                                                   LineProcessor line_processor)
    : handlers::TimedRotatingFileHandler(std::move(filename), std::move(rotation), DeferOpen{}),
      compressor_(compressor_factory(compression)()),
      line_processor_(std::move(line_processor)) {
    // A source that is missing, or whose existence cannot be checked, is skipped rather than
    // compressed.
    set_rotator([this](const fs::path& source, const fs::path& destination) {
        std::error_code ec;
        if (fs::exists(source, ec)) compressor_.compress(source, destination, line_processor_);
    });
    set_namer([this](const fs::path& proposed) { return rotated_name(proposed); });
    // The name is split at its first dot: "app.tar.log" gives base "app" and extensions "tar.log",
    // and "app" gives empty extensions.
    const std::string name = this->filename().filename().string();
    const auto dot = name.find('.');
    base_name_ = name.substr(0, dot);
    extensions_ = dot == std::string::npos ? "" : name.substr(dot + 1);
    const std::string ending = (extensions_.empty() ? "" : "." + extensions_) + compressor_.ext();
    // With ".bz2" as the compressor's extension, suffixes match the stamp alone or the stamp
    // followed by ".tar.log.bz2".
    set_rotated_suffix_pattern("^" + stamp_pattern() +
                               (ending.empty() ? "" : "(" + regex_literal(ending) + ")?") + "$");
    if (!delay()) open();
}

fs::path TimedRotatingFileHandler::rotated_name(const fs::path& proposed) const {
    const std::string text = proposed.filename().string();
    // The stamp is whatever follows the last dot, so a proposed "app.tar.log.2013-01-12" becomes
    // "app.2013-01-12.tar.log".
    const std::string stamp = text.substr(text.rfind('.') + 1);
    return filename().parent_path() /
           (base_name_ + "." + stamp + (extensions_.empty() ? "" : "." + extensions_));
}

std::vector<fs::path> TimedRotatingFileHandler::files_to_delete() const {
    // Only names that start with the base name and a dot are candidates.
    return oldest_rotated_files(base_name_ + ".");
}

LineProcessor resolve_line_processor(const brix::Value& value) {
    if (value.is_null()) return nullptr;
    if (value.is_text()) {
        std::string_view name = value.as_text();
        if (name.starts_with("ext://")) name.remove_prefix(6);
        if (LineProcessor found = find_line_processor(name)) return found;
    }
    throw brix::UserValueError("unknown line processor " + value.repr());
}

handlers::TimeOfDay parse_time_of_day(std::string_view text) {
    handlers::TimeOfDay time;
    int* const fields[] = {&time.hour, &time.minute, &time.second};
    const int limits[] = {23, 59, 59};
    std::size_t count = 0;
    std::string_view rest = text;
    bool good = !rest.empty();
    // Reads at most three fields. "7:05" sets hour 7 and minute 5, and the second keeps
    // TimeOfDay's initial value. "24:00", "123:00" and "7:" fail, and "1:2:3:4" fails because text
    // remains after the third field.
    while (good && !rest.empty() && count < 3) {
        const auto colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        int value = -1;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        good = error == std::errc() && end == part.data() + part.size() && part.size() <= 2 &&
               value >= 0 && value <= limits[count];
        *fields[count++] = value;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (colon != std::string_view::npos && rest.empty()) good = false;
    }
    if (!good || !rest.empty() || count < 2) {
        throw brix::UserValueError("invalid time of day " + brix::quote_text(text) +
                                   " (HH:MM or HH:MM:SS)");
    }
    return time;
}

}  // namespace brix::logging
