/*
 * Renders the named arguments as one highlighted mapping at width 120 and wraps it in call syntax.
 */
#include "brix/text/format_function_call.h"

#include "brix/text/markup_format.h"

namespace brix::text {

std::string format_function_call(std::string_view name, const brix::Map& kwargs) {
    MarkupOptions options;
    options.width = 120;
    options.highlight = true;
    std::string arguments = markup_format(brix::Value(kwargs), {}, {}, options);
    // Trailing spaces and line breaks are cut; a result made only of whitespace becomes empty.
    const std::size_t last = arguments.find_last_not_of(" \t\r\n");
    arguments.erase(last == std::string::npos ? 0 : last + 1);
    return std::string(name) + "(**" + arguments + ")";
}

}  // namespace brix::text
