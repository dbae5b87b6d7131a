/*
 * Builds the per-invocation context of a command and gives help output and errors one place to
 * read settings from. The constructor fills each setting from the given settings first, then from
 * the parent context or the command's defaults; because a parent's fields were filled the same
 * way, a setting given at the root reaches every descendant that leaves it unset. Help goes
 * through `make_formatter`, `get_usage`/`get_help` and `print_help`. `exit` and `fail` never
 * return: they throw `Exit` or `UsageError`. `set_parameter_source` records where each parameter's
 * value came from, and `get_parameter_source` reads it back.
 */
#include "brix/cmdline/parser/context.h"

#include <algorithm>
#include <cctype>

#include "brix/cmdline/parser/command.h"
#include "brix/cmdline/parser/errors.h"
#include "brix/os/standard_streams.h"
#include "brix/text/strip_ansi.h"

namespace brix::cmdline::parser {

namespace {

// Picks the context's own value if it is set, else the parent's value of the same member through
// the pointer-to-member, else nothing.
template <typename T>
std::optional<T> inherit(const std::optional<T>& own, const Context* parent,
                         const std::optional<T> Context::*field) {
    if (own) return own;
    if (parent) return parent->*field;
    return std::nullopt;
}

// An explicit prefix always wins. Otherwise the prefix is derived from the parent's: parent prefix
// "VALDEX" and name "dry-run" give "VALDEX_DRY_RUN". There is none when the parent has no prefix
// or the name is empty, so a root context gets a prefix only from its settings.
std::optional<std::string> child_envvar_prefix(const ContextSettings& settings,
                                               const Context* parent,
                                               const std::string& info_name) {
    if (settings.auto_envvar_prefix) return settings.auto_envvar_prefix;
    if (!parent || !parent->auto_envvar_prefix || info_name.empty()) return std::nullopt;
    std::string own = info_name;
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) {
        return c == '-' ? '_' : static_cast<char>(std::toupper(c));
    });
    return *parent->auto_envvar_prefix + "_" + own;
}

// Colours are stripped only when `color` is explicitly false; unset and true both write the page
// unchanged. The line feed is added here because help pages end without one.
void print_to_stdout(const std::string& page, std::optional<bool> color) {
    brix::os::write_standard_output((color == false ? text::strip_ansi(page) : page) + "\n");
}

}  // namespace

// `child_envvar_prefix` reads `this->info_name`, the member, because the parameter has already
// been moved from; the member is declared before `auto_envvar_prefix`, so it is initialised by
// then. The two argument-handling flags never inherit from the parent and fall back to the
// command's defaults, while `resilient_parsing` becomes true under a resilient parent.
Context::Context(Command& command, Context* parent, std::string info_name,
                 const ContextSettings& settings)
    : command(command),
      parent(parent),
      info_name(std::move(info_name)),
      auto_envvar_prefix(child_envvar_prefix(settings, parent, this->info_name)),
      terminal_width(inherit(settings.terminal_width, parent, &Context::terminal_width)),
      max_content_width(inherit(settings.max_content_width, parent, &Context::max_content_width)),
      color(inherit(settings.color, parent, &Context::color)),
      allow_interspersed_args(
          settings.allow_interspersed_args.value_or(command.default_allow_interspersed_args())),
      allow_extra_args(settings.allow_extra_args.value_or(command.default_allow_extra_args())),
      resilient_parsing(settings.resilient_parsing.value_or(parent && parent->resilient_parsing)),
      formatter_factory_(settings.formatter_factory ? settings.formatter_factory
                         : parent                   ? parent->formatter_factory_
                                                    : FormatterFactory{}),
      help_printer_(settings.help_printer ? settings.help_printer
                    : parent              ? parent->help_printer_
                                          : HelpPrinter{}) {}

// Follows `parent` links until a context has none.
Context& Context::find_root() {
    Context* ctx = this;
    while (ctx->parent) ctx = ctx->parent;
    return *ctx;
}

// Builds the path recursively from the root. Each of the parent's parameters adds whatever usage
// pieces it reports, so a group with argument DIR gives "valdex DIR extract". An empty `info_name`
// adds nothing.
std::string Context::command_path() const {
    if (!parent) return info_name;
    std::string path = parent->command_path();
    // A group's positional arguments stand between its name and the command's.
    for (const Parameter* param : parent->command.get_params())
        for (const std::string& piece : param->get_usage_pieces(*parent)) path += " " + piece;
    return info_name.empty() ? path : path + " " + info_name;
}

// Without a factory, a plain `HelpFormatter` gets the same two widths.
std::unique_ptr<HelpFormatter> Context::make_formatter() const {
    if (formatter_factory_) return formatter_factory_(terminal_width, max_content_width);
    return std::make_unique<HelpFormatter>(terminal_width, max_content_width);
}

std::string Context::get_usage() const {
    return command.get_usage(*this);
}

std::string Context::get_help() const {
    return command.get_help(*this);
}

// A custom printer receives the text without the trailing line feed. Only the default adds one.
void Context::print_help(const std::string& text) const {
    if (help_printer_) {
        help_printer_(text, color);
    } else {
        print_to_stdout(text, color);
    }
}

void Context::exit(int code) const {
    throw Exit(code);
}

// `UsageError` reads this context's usage line and help hint at construction, while the context
// still exists.
void Context::fail(const std::string& message) const {
    throw UsageError(message, this);
}

void Context::set_parameter_source(const std::string& name, ParameterSource source) {
    // A later call for the same name overwrites the earlier source.
    sources_[name] = source;
}

std::optional<ParameterSource> Context::get_parameter_source(const std::string& name) const {
    const auto it = sources_.find(name);
    // Unset until `handle_parse_result` has processed the named parameter.
    if (it == sources_.end()) return std::nullopt;
    return it->second;
}

}  // namespace brix::cmdline::parser
