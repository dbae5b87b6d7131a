/*
 * Converts raw parameter values into text, booleans, integers, one of a fixed set of choices, or
 * file-system paths, and throws BadParameter with the input quoted when a value is refused. Each
 * convert passes through a value that already has the target kind, so a typed default skips
 * parsing. Boolean and integer conversion share a helper that trims blanks and lower-cases, while
 * choice matching uses the text untouched. Path conversion queries the file system once and checks
 * existence and kind against the flags given at construction.
 */
#include "brix/cmdline/parser/types.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "brix/cmdline/parser/errors.h"

namespace brix::cmdline::parser {

// Stateless shared instances, so any number of parameters may point at the same one.
const StringType STRING;
const BoolType BOOL;
const IntType INT;

namespace {

// Trims spaces, tabs, newlines and carriage returns at both ends, then lower-cases each byte, e.g.
// "  Yes\n" gives "yes"; empty or all-blank input gives an empty string, which no accepted
// spelling matches.
std::string strip_and_lower(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\n\r");
    std::string out = text.substr(first, last - first + 1);
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which is undefined behaviour.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

Value StringType::convert(const Value& raw, const Parameter&, const Context*) const {
    return raw.is_text() ? raw : Value(raw.str());
}

Value BoolType::convert(const Value& raw, const Parameter& param, const Context* ctx) const {
    if (raw.is_bool()) return raw;
    // Example: " ON " becomes "on" and gives true; "2" is in neither list and is refused.
    const std::string text = strip_and_lower(raw.str());
    if (text == "1" || text == "true" || text == "t" || text == "yes" || text == "y" ||
        text == "on")
        return true;
    if (text == "0" || text == "false" || text == "f" || text == "no" || text == "n" ||
        text == "off")
        return false;
    throw BadParameter(quote_text(raw.str()) + " is not a valid boolean.", ctx, &param);
}

Value IntType::convert(const Value& raw, const Parameter& param, const Context* ctx) const {
    if (raw.is_int()) return raw;
    const std::string text = strip_and_lower(raw.str());
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    const char* begin = text.data();
    // std::from_chars accepts a leading minus but not a plus, so one '+' is skipped by hand: "+42"
    // gives 42.
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, number);
    // Fails on empty or blank text, on a number outside the int64_t range (from_chars reports
    // result_out_of_range), and on trailing characters: "12abc" or "0x10" stop before the end, so
    // ptr != end.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw BadParameter(quote_text(raw.str()) + " is not a valid integer.", ctx, &param);
    return number;
}

Value ChoiceType::convert(const Value& raw, const Parameter& param, const Context* ctx) const {
    const std::string text = raw.str();
    // Exact, case-sensitive match on the untrimmed text; the text is returned rather than raw, so
    // the result is always a text value.
    if (std::find(choices_.begin(), choices_.end(), text) != choices_.end()) return text;
    std::string listed;
    // With choices a and b the message ends "is not one of 'a', 'b'."
    for (const auto& choice : choices_) listed += (listed.empty() ? "" : ", ") + quote_text(choice);
    throw BadParameter(quote_text(text) + " is not one of " + listed + ".", ctx, &param);
}

std::string ChoiceType::metavar() const {
    std::string out;
    // Choices "fast" and "slow" give "[fast|slow]".
    for (const auto& choice : choices_) out += (out.empty() ? "" : "|") + choice;
    return "[" + out + "]";
}

std::string PathType::kind_name() const {
    if (file_okay_ && !dir_okay_) return "File";
    if (dir_okay_ && !file_okay_) return "Directory";
    // Reached when both flags are set or neither is.
    return "Path";
}

Value PathType::convert(const Value& raw, const Parameter& param, const Context* ctx) const {
    namespace fs = std::filesystem;
    // Arguments are UTF-8; the narrow path form would be the code page on Windows.
    const std::string text = raw.str();
    const fs::path path =
        raw.is_path() ? raw.as_path() : fs::path(std::u8string(text.begin(), text.end()));
    const std::string shown = quote_text(text);
    // An empty path is refused before any file-system call, whatever must_exist says; messages
    // read "Path is empty." or, e.g., "File path is empty."
    if (path.empty()) {
        const std::string kind = kind_name();
        throw BadParameter(kind == "Path" ? "Path is empty." : kind + " path is empty.", ctx,
                           &param);
    }
    std::error_code ec;
    // The error_code overload keeps status from throwing: a missing entry, or a path running
    // through a regular file (not_a_directory), counts as absent, while other errors such as
    // denied access are reported with the system message.
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw BadParameter(kind_name() + " " + shown + " cannot be checked: " + ec.message() + ".",
                           ctx, &param);
    // A missing path is accepted unless must_exist is set; the kind checks below apply only to
    // something that exists.
    if (!fs::exists(status)) {
        if (must_exist_)
            throw BadParameter(kind_name() + " " + shown + " does not exist.", ctx, &param);
        return path;
    }
    // With file_okay false, anything that is not a directory, such as a regular file or a device,
    // is reported as "is a file".
    if (!file_okay_ && !fs::is_directory(status))
        throw BadParameter(kind_name() + " " + shown + " is a file.", ctx, &param);
    if (!dir_okay_ && fs::is_directory(status))
        throw BadParameter(kind_name() + " " + shown + " is a directory.", ctx, &param);
    return path;
}

}  // namespace brix::cmdline::parser
