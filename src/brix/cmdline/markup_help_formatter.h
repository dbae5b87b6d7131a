// The formatter of every help page: the first column of definition lists
// grows with the width (3/8 of it), every heading is followed by an empty
// line, and console markup in help texts ("[b green]name[/]") becomes colour.
// Only help texts are markup: names, usage lines and meta-variables such as
// "[OPTIONS]" are shown as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brix/cmdline/parser/context.h"
#include "brix/cmdline/parser/formatter.h"
#include "brix/value/value.h"

namespace brix::cmdline {

class MarkupHelpFormatter : public parser::HelpFormatter {
  public:
    // `theme`: style name -> style definition for the markup.
    explicit MarkupHelpFormatter(std::optional<Map> theme = std::nullopt,
                                 std::optional<int> terminal_width = std::nullopt,
                                 std::optional<int> max_width = std::nullopt);

    // The first column is at most width * 3 / 8, whatever `col_max` says.
    void write_dl(const std::vector<std::pair<std::string, std::string>>& rows, int col_max = 30,
                  int col_spacing = 2) override;
    // The heading line, then an empty line.
    void write_heading(std::string_view heading) override;

  protected:
    // `text` with its markup rendered by the theme; wrapping skips the colours.
    std::string render_help_text(std::string_view text) const override;

  private:
    std::optional<Map> theme_;
};

// A context formatter factory that makes MarkupHelpFormatters with `theme`.
parser::FormatterFactory markup_help_formatter_factory(std::optional<Map> theme = std::nullopt);

// " ([+] can be repeated)": the heading suffix of a list with an option
// that may be given more than once.
inline constexpr std::string_view REPEAT_SUFFIX = " ([+] can be repeated)";

}  // namespace brix::cmdline
