// Commands and groups of commands: parsing a command line into a context,
// running the command function, and the default layout of their help.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "brix/cmdline/parser/context.h"
#include "brix/cmdline/parser/formatter.h"
#include "brix/cmdline/parser/parameter.h"
#include "brix/value/value.h"

namespace brix::cmdline::parser {

// A command function: receives its context and the exposed parameter values
// by name; its result is the command's result.
using Callback = std::function<Value(Context& ctx, Map kwargs)>;

struct CommandSettings {
    std::string name;                       // the command's own name
    Callback callback;                      // may be empty: the command does nothing itself
    std::vector<ParameterPtr> params;       // in declaration order
    std::optional<std::string> help;        // help text
    std::optional<std::string> epilog;      // shown below the option and command lists
    std::optional<std::string> short_help;  // one line in a group's command list
    std::string options_metavar = "[OPTIONS]";
    bool add_help_option = true;                              // add --help (the first help name)
    std::vector<std::string> help_option_names = {"--help"};  // the first is named in hints
    bool hidden = false;                                      // not listed by its group
    bool no_args_is_help = false;                             // no arguments: show help instead
    ContextSettings context_settings;                         // defaults of this command's contexts
};

class Command {
  public:
    explicit Command(CommandSettings settings);
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const std::string& name() const { return settings_.name; }
    bool hidden() const { return settings_.hidden; }
    const Callback& callback() const { return settings_.callback; }
    // Declared parameters, in order.
    const std::vector<ParameterPtr>& params() const { return settings_.params; }
    // Declared parameters followed by the automatic help option.
    std::vector<Parameter*> get_params() const;
    // The help text shown on the help page.
    virtual std::optional<std::string> help() const { return settings_.help; }
    const std::optional<std::string>& epilog() const { return settings_.epilog; }
    // Names of the help option; the first one is named in usage hints.
    const std::vector<std::string>& help_option_names() const {
        return settings_.help_option_names;
    }
    // The short help, or the first sentence of the help cut to `limit`.
    std::string get_short_help_str(int limit = 45) const;

    // Parses `args` into a new context, a child of `parent` when given.
    std::unique_ptr<Context> make_context(const std::string& info_name,
                                          const std::vector<std::string>& args,
                                          Context* parent = nullptr,
                                          const ContextSettings& extra = {});
    // Fills ctx.params (eager parameters first, in command-line order) and
    // returns the arguments left over.
    virtual std::vector<std::string> parse_args(Context& ctx, const std::vector<std::string>& args);
    // Runs the command function with the context's values.
    virtual Value invoke(Context& ctx);
    // Parses and runs under `prog_name`: the command's result, or 0 when the
    // run ended early through the context's exit (help). Usage errors, aborts
    // and the command's own errors pass to the caller; a non-zero exit
    // becomes brix::ExitRequest.
    Value main(const std::vector<std::string>& args, const std::string& prog_name,
               const ContextSettings& extra = {});

    // Help layout.
    std::string get_usage(const Context& ctx) const;
    std::string get_help(const Context& ctx) const;
    virtual std::vector<std::string> collect_usage_pieces(const Context& ctx) const;
    virtual void format_help(const Context& ctx, HelpFormatter& formatter) const;
    virtual void format_usage(const Context& ctx, HelpFormatter& formatter) const;
    virtual void format_help_text(const Context& ctx, HelpFormatter& formatter) const;
    virtual void format_options(const Context& ctx, HelpFormatter& formatter) const;
    virtual void format_epilog(const Context& ctx, HelpFormatter& formatter) const;

  protected:
    // Contexts of groups default to options before the command name only.
    virtual bool default_allow_interspersed_args() const { return true; }
    virtual bool default_allow_extra_args() const { return false; }
    void set_callback(Callback callback) { settings_.callback = std::move(callback); }
    void set_help(std::optional<std::string> help) { settings_.help = std::move(help); }
    const ContextSettings& context_settings() const { return settings_.context_settings; }
    bool no_args_is_help() const { return settings_.no_args_is_help; }

    friend class Context;

  private:
    CommandSettings settings_;
    ParameterPtr help_option_;
};

// A command made of named commands: `PROG [OPTIONS] COMMAND [ARGS]...`.
class Group : public Command {
  public:
    // Groups show their help when run without arguments unless they may be
    // invoked without a command.
    explicit Group(CommandSettings settings, bool invoke_without_command = false);

    // Adds `command` under `name` (default: its own name); the listing keeps
    // the order of adding. Returns the command.
    Command& add_command(std::unique_ptr<Command> command, std::optional<std::string> name = {});
    // The command registered under exactly `name`, or nullptr.
    virtual Command* get_command(const Context& ctx, const std::string& name) const;
    // The names to list in help, sorted.
    virtual std::vector<std::string> list_commands(const Context& ctx) const;

    std::vector<std::string> parse_args(Context& ctx,
                                        const std::vector<std::string>& args) override;
    // Resolves the command, runs the group's own function, then parses the
    // command's arguments and runs it.
    Value invoke(Context& ctx) override;
    std::vector<std::string> collect_usage_pieces(const Context& ctx) const override;
    void format_options(const Context& ctx, HelpFormatter& formatter) const override;
    // The "Commands" section listing `list_commands`.
    virtual void format_commands(const Context& ctx, HelpFormatter& formatter) const;
    // A section under `heading` listing the named commands with their short
    // help; nothing when none of them is listed (hidden or unknown).
    void format_commands(const Context& ctx, HelpFormatter& formatter,
                         const std::vector<std::string>& names, std::string_view heading) const;

  protected:
    bool default_allow_interspersed_args() const override { return false; }
    bool default_allow_extra_args() const override { return true; }
    // Registered commands in the order of adding.
    const std::vector<std::pair<std::string, std::unique_ptr<Command>>>& commands() const {
        return commands_;
    }

  private:
    // The registered name of the command `args` start with, the command and
    // its arguments.
    std::tuple<std::string, Command*, std::vector<std::string>> resolve_command(
        Context& ctx, const std::vector<std::string>& args);

    bool invoke_without_command_;
    std::vector<std::pair<std::string, std::unique_ptr<Command>>> commands_;
};

}  // namespace brix::cmdline::parser
