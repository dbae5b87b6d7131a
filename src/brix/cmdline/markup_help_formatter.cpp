/*
 * Adapts the parser's help formatter in three ways. Definition lists get a first column sized from
 * the formatter's own width. Headings get a blank line after them. Help texts go through the
 * markup renderer, with the theme when one is set. The factory captures the theme once, so each
 * context can build its own formatter for its own terminal and content widths.
 */
#include "brix/cmdline/markup_help_formatter.h"

#include "brix/text/markup.h"

namespace brix::cmdline {

MarkupHelpFormatter::MarkupHelpFormatter(std::optional<Map> theme,
                                         std::optional<int> terminal_width,
                                         std::optional<int> max_width)
    : HelpFormatter(terminal_width, max_width), theme_(std::move(theme)) {}

void MarkupHelpFormatter::write_dl(const std::vector<std::pair<std::string, std::string>>& rows,
                                   int, int col_spacing) {
    // The caller's col_max is ignored and replaced by 3/8 of the width, using integer division: a
    // width of 80 gives 30, a width of 100 gives 37.
    HelpFormatter::write_dl(rows, width() * 3 / 8, col_spacing);
}

void MarkupHelpFormatter::write_heading(std::string_view heading) {
    HelpFormatter::write_heading(heading);
    write("\n");
}

std::string MarkupHelpFormatter::render_help_text(std::string_view text) const {
    text::RenderOptions options;
    // Without a theme, the render options keep whatever theme they start with.
    if (theme_) options.theme = *theme_;
    return text::render_markup(text, options);
}

parser::FormatterFactory markup_help_formatter_factory(std::optional<Map> theme) {
    // The lambda holds its own copy of the theme and passes it to every formatter it creates, so
    // later formatters are unaffected by earlier ones.
    return [theme = std::move(theme)](std::optional<int> terminal_width,
                                      std::optional<int> max_width) {
        return std::make_unique<MarkupHelpFormatter>(theme, terminal_width, max_width);
    };
}

}  // namespace brix::cmdline
