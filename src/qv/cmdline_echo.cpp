/*
 * Shows what a tool does as Windows batch commands printed through echo. echo_cmdline styles the
 * arguments, joins them into one quoted command line and echoes it with no overall style. EchoCwd
 * pairs "pushd" at construction with "popd" at destruction. echo_write_file turns text into one
 * echo-redirection line per line of text. log_cmd_line_call writes the masked command line to a
 * log instead.
 */
#include "qv/cmdline_echo.h"

#include <system_error>

#include "brix/resources/file_text.h"
#include "brix/runmode/debug_ctx.h"
#include "brix/text/lines.h"
#include "brix/text/list2cmdline.h"
#include "brix/value/hide_confidential.h"
#include "qv/clear_text.h"
#include "qv/line_tools.h"

namespace qv {

void echo_cmdline(const CmdlineArgs& cmd_line, const Style& style, EchoOptions options) {
    // An empty style keeps echo from putting its default bold over the arguments' own styles.
    options.style = Style();
    echo({brix::text::list2cmdline(styled_args(style_args(cmd_line, style)))}, options);
}

void echo_qv_call(const CmdlineArgs& args, const Style& style, const EchoOptions& options) {
    echo_cmdline(args, style, options);
}

EchoCwd::EchoCwd(brix::Value wd, EchoOptions options) : options_(std::move(options)) {
    // pushed_ stays false, so the destructor shows no "popd" either.
    if (wd.is_null()) return;
    echo_cmdline({"pushd", std::move(wd)}, scm_style, options_);
    pushed_ = true;
}

EchoCwd::~EchoCwd() {
    if (!pushed_) return;
    try {
        echo_cmdline({"popd"}, scm_style, options_);
    } catch (...) {
        // Showing "popd" must not turn an error on its way out into termination.
    }
}

namespace {

std::string text_of_file(const brix::Value& filename) {
    // The real path is needed to open the file, but the error message names only the masked form.
    const std::filesystem::path path = clear_text(filename);
    try {
        return brix::resources::read_file_text(path);
    } catch (const std::filesystem::filesystem_error& e) {
        throw brix::UserError("Cannot read " + brix::hide_confidential(filename).str() + ": " +
                              e.code().message());
    }
}

}  // namespace

void echo_write_file(const brix::Value& filename, const std::optional<brix::Value>& contents,
                     bool append, const EchoOptions& options) {
    // Returns in quiet mode before any reading, so a file that will not be shown is never read.
    if (brix::debug_ctx.quiet() && !options.force) return;
    std::string text;
    if (contents) {
        text = brix::hide_confidential(*contents).str();
    } else {
        text = text_of_file(filename);
        // Showing a file's whole current text means writing it anew, so the first line uses ">"
        // even if append was asked for.
        append = false;
    }
    const std::string target = brix::hide_confidential(filename).str();
    const auto lines = brix::text::split_lines(text, brix::text::LineEnds::Drop);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // For example, lines "a" and "" written to f without append give "echo a> f" and then
        // "echo.>> f".
        const char* redirection = append || i > 0 ? ">>" : ">";
        const std::string shown = lines[i].empty() ? "." : " " + std::string(lines[i]);
        echo({"echo" + shown + redirection + " " + target}, options);
    }
}

void log_cmd_line_call(const LogFunction& log, const CmdlineArgs& cmdline) {
    std::vector<brix::Value> hidden;
    // Each argument is masked before it is joined, so no secret reaches the log.
    for (const brix::Value& arg : raw_args(cmdline)) hidden.push_back(brix::hide_confidential(arg));
    log("Calling command\n    %s", brix::List{brix::text::list2cmdline(hidden)});
}

}  // namespace qv
