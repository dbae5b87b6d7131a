#include "valdex/extract/report.h"

#include <algorithm>

#include "brix/os/utf8_path.h"
#include "brix/runmode/debug_ctx.h"
#include "brix/text/colored.h"
#include "brix/text/list2cmdline.h"
#include "brix/text/plural.h"
#include "brix/value/hide_confidential.h"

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
    if (max_lines == 1) return out;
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

const brix::logging::CallableMsgLoggerAdapter& extract_logger() {
    static const auto logger = brix::logging::get_logger("valdex.extract");
    return logger;
}

void info(std::string_view msg) {
    extract_logger().info(msg);
    qv::echo({msg});
}

std::string path_as_typed(const std::filesystem::path& path) {
    std::filesystem::path shown = path.root_path();
    for (const auto& part : path.relative_path())
        if (!part.empty() && part != ".") shown /= part;
    if (shown.empty()) shown = ".";
    return brix::os::path_utf8(shown.make_preferred());
}

void echo_cmdline_call(const std::vector<brix::Value>& args, qv::EchoOptions options) {
    if (brix::debug_ctx.quiet()) return;
    // Line breaks stay as they are here: the line is shown, not logged.
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty()) line += ' ';
        line += brix::text::quote_cmdline_arg(brix::hide_confidential(arg).str());
    }
    options.style = qv::Style(brix::text::blue);
    qv::echo({line}, options);
}

}  // namespace valdex
