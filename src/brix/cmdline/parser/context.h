// The per-invocation context: which command runs under which name, below
// which parent, with which parsed values, and the settings it hands down.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brix/cmdline/parser/formatter.h"
#include "brix/cmdline/parser/parameter.h"
#include "brix/value/value.h"

namespace brix::cmdline::parser {

class Command;

// Makes the help formatter of a context from its terminal width and
// maximum content width.
using FormatterFactory =
    std::function<std::unique_ptr<HelpFormatter>(std::optional<int>, std::optional<int>)>;

// Writes a help page (it ends without a line feed); `color` false asks for
// plain text, unset leaves colours as they are.
using HelpPrinter = std::function<void(const std::string& text, std::optional<bool> color)>;

// Settings of a context; unset ones are inherited from the parent context,
// else take the command's defaults.
struct ContextSettings {
    // Options read PREFIX_NAME from the environment; a child context's prefix
    // is the parent's plus "_" and its own name (upper case, "-" as "_").
    std::optional<std::string> auto_envvar_prefix;
    std::optional<int> terminal_width;            // columns of the console (80 when unknown)
    std::optional<int> max_content_width;         // help is never wider than this (80 when unset)
    std::optional<bool> color;                    // false: help output without colours
    std::optional<bool> allow_interspersed_args;  // options may follow positional arguments
    std::optional<bool> allow_extra_args;         // unassigned arguments are no error
    std::optional<bool> resilient_parsing;        // parse without failing and without side effects
    FormatterFactory formatter_factory;           // unset: the plain HelpFormatter
    HelpPrinter help_printer;                     // unset: standard output
};

class Context {
  public:
    Context(Command& command, Context* parent, std::string info_name,
            const ContextSettings& settings);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Command& command;                         // the command of this invocation
    Context* const parent;                    // the group's context, for a command of a group
    const std::string info_name;              // the name the command was invoked by
    Map params;                               // converted values of exposed parameters, by name
    std::vector<std::string> args;            // arguments left after parsing
    std::vector<std::string> protected_args;  // a group's command name, kept from parsing
    std::string invoked_subcommand;           // the command name a group resolved
    const std::optional<std::string> auto_envvar_prefix;
    const std::optional<int> terminal_width;
    const std::optional<int> max_content_width;
    const std::optional<bool> color;
    const bool allow_interspersed_args;
    const bool allow_extra_args;
    const bool resilient_parsing;

    // The outermost context.
    Context& find_root();
    // "valdex extract": the names from the root down to this context.
    std::string command_path() const;
    // A fresh formatter for this context's help.
    std::unique_ptr<HelpFormatter> make_formatter() const;
    // The usage line of the command ("Usage: ...").
    std::string get_usage() const;
    // The whole help page of the command.
    std::string get_help() const;
    // Writes a help page through the context's printer, with a line feed and
    // with the context's colour setting.
    void print_help(const std::string& text) const;
    // Ends the run with `code` without running anything further.
    [[noreturn]] void exit(int code = 0) const;
    // Fails with a usage error of this context.
    [[noreturn]] void fail(const std::string& message) const;

    void set_parameter_source(const std::string& name, ParameterSource source);
    // Where the named parameter's value came from, once it is processed.
    std::optional<ParameterSource> get_parameter_source(const std::string& name) const;

  private:
    FormatterFactory formatter_factory_;
    HelpPrinter help_printer_;
    std::map<std::string, ParameterSource> sources_;
};

}  // namespace brix::cmdline::parser
