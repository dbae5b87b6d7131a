/*
 * Builds the extraction's console and log output: counted file lists capped at a line limit,
 * tallies of failure reasons, messages sent to both the `valdex.extract` logger and the echo, and
 * the echoed command line framing each command on a destination. report_with_reasons stacks
 * count_reasons below format_in_lines. info and warning share the logger that extract_logger
 * fetches on first use.
 */
#include "valdex/extract/report.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "brix/os/utf8_path.h"
#include "brix/runmode/debug_ctx.h"
#include "brix/text/colored.h"
#include "brix/text/list2cmdline.h"
#include "brix/text/plural.h"
#include "brix/text/printable.h"
#include "brix/value/hide_confidential.h"
#include "qv/echo_indent.h"

namespace valdex {

std::string format_in_lines(std::string_view prefix, const std::vector<std::string>& items,
                            std::string_view delimiter, std::optional<std::size_t> max_lines,
                            std::string_view noun, std::optional<std::string_view> plural,
                            std::string_view indent) {
    return format_in_lines(prefix, items, items.size(), delimiter, max_lines, noun, plural, indent);
}

std::string format_in_lines(std::string_view prefix, const std::vector<std::string>& items,
                            std::size_t count, std::string_view delimiter,
                            std::optional<std::size_t> max_lines, std::string_view noun,
                            std::optional<std::string_view> plural, std::string_view indent) {
    const std::string plural_text = plural ? std::string(*plural) : brix::text::make_plural(noun);
    std::string out = prefix.empty() ? std::string() : std::string(prefix) + " ";
    out += std::to_string(count) + " " +
           brix::text::noun_count_form(static_cast<std::int64_t>(count), noun, plural_text);
    // Holds only when a limit is given and it is 1: the head line alone, without the delimiter.
    if (max_lines == 1) return out;
    // Over the limit, one line goes to "and N more": count 25 with limit 20 lists 19 items and
    // adds "and 6 files more". Otherwise all are listed, but never more than `items` holds.
    const std::size_t shown =
        std::min(items.size(),
                 max_lines && count > *max_lines ? (*max_lines > 0 ? *max_lines - 1 : 0) : count);
    out += delimiter;
    for (std::size_t i = 0; i < shown; ++i) {
        out += '\n';
        out += indent;
        out += items[i];
    }
    if (const std::size_t rest = count - shown; rest > 0) {
        out += '\n';
        out += indent;
        out += "and " + std::to_string(rest) + " " + plural_text + " more";
    }
    return out;
}

std::string counted(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " +
           brix::text::noun_count_form(static_cast<std::int64_t>(count), noun);
}

const brix::logging::CallableMsgLoggerAdapter& extract_logger() {
    // Fetched once, on the first call, and shared by info, warning and the reports.
    static const auto logger = brix::logging::get_logger("valdex.extract");
    return logger;
}

void info(std::string_view msg) {
    extract_logger().info(msg);
    qv::echo({msg});
}

std::string path_as_typed(const std::filesystem::path& path) {
    std::filesystem::path shown = path.root_path();
    // Empty parts come from a trailing separator and "." from "./", so "a/./b/" becomes "a/b";
    // each ".." stays a part.
    for (const auto& part : path.relative_path())
        if (!part.empty() && part != ".") shown /= part;
    if (shown.empty()) shown = ".";
    return brix::os::path_utf8(shown.make_preferred());
}

void warning(std::string_view msg) {
    extract_logger().warning(msg);
    qv::echo({msg}, {.style = qv::Style(brix::text::yellow)});
}

std::vector<std::string> count_reasons(const std::vector<std::string>& reasons) {
    std::vector<std::pair<std::string, std::size_t>> tally;  // in the order first met
    std::unordered_map<std::string, std::size_t> index;
    for (const std::string& reason : reasons) {
        // Each new reason takes the next slot in `tally`; a repeat finds its slot and adds to that
        // slot's count.
        const auto [at, added] = index.try_emplace(reason, tally.size());
        if (added) tally.emplace_back(reason, 0);
        ++tally[at->second].second;
    }
    // Stable, so reasons that hit equally many files keep their first-seen order: [A, B, B] gives
    // "2 files: B" then "1 file: A".
    std::stable_sort(tally.begin(), tally.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> lines;
    for (const auto& [reason, count] : tally)
        lines.push_back(counted(count, "file") + ": " + reason);
    return lines;
}

std::string report_with_reasons(std::string_view prefix, const std::vector<std::string>& files,
                                std::string_view delimiter,
                                const std::vector<std::string>& reasons) {
    std::vector<std::string> shown;
    shown.reserve(files.size());
    // Names are escaped for display only; the count and the cap on listed lines come from `files`
    // itself.
    for (const std::string& file : files) shown.push_back(brix::text::printable(file));
    std::string report =
        format_in_lines(prefix, shown, delimiter, DISPLAY_FILE_LINES_LIMIT, "file");
    // Reasons are tallied as given and escaped afterwards, so two reasons differing only in
    // control characters stay two lines.
    for (const std::string& line : count_reasons(reasons))
        report += "\n" + brix::text::printable(line);
    return report;
}

void run_on_dest_dir(const std::vector<std::string>& words,
                     const std::filesystem::path& dest_dir_as_typed,
                     const std::function<void(const std::filesystem::path&)>& run) {
    std::vector<brix::Value> line{"valdex"};
    for (const std::string& word : words) line.emplace_back(word);
    line.emplace_back(path_as_typed(dest_dir_as_typed));
    // Echoed before the indent scope opens, so the command line stays at the caller's level and
    // only what `run` echoes goes one level deeper.
    echo_cmdline_call(line);
    const qv::EchoIndentScope indent;
    run(std::filesystem::absolute(dest_dir_as_typed));
}

void echo_cmdline_call(const std::vector<brix::Value>& args, qv::EchoOptions options) {
    if (brix::debug_ctx.quiet()) return;
    // Line breaks stay as they are here: the line is shown, not logged.
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty()) line += ' ';
        line += brix::text::quote_cmdline_arg(brix::hide_confidential(arg).str());
    }
    // The blue style replaces any style the caller passed; the other options go through as given.
    options.style = qv::Style(brix::text::blue);
    qv::echo({line}, options);
}

}  // namespace valdex
