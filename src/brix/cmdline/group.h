// Command groups and commands of the framework: basic and advanced commands
// and options, two levels of help (-h/--help and --advanced-help), command
// selection by unambiguous prefix, and, for the top-level group (or a
// program that is one command), the run-mode and logging options and error
// handling around its function and every command registered on it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brix/cmdline/decorated.h"
#include "brix/cmdline/error_handling.h"
#include "brix/cmdline/parser/command.h"
#include "brix/cmdline/run_mode.h"

namespace brix::cmdline {

// How a command is registered on a group.
struct CommandRegistration {
    std::string name = {};                                 // the command's name (required)
    std::optional<std::string> help = std::nullopt;        // help text of its help page
    std::optional<std::string> short_help = std::nullopt;  // its line in the group's listing
    std::optional<std::string> epilog = std::nullopt;
    std::vector<ParameterPtr> params = {};                    // its options and arguments, in order
    bool advanced = false;                                    // listed only in advanced help
    std::optional<std::string> advanced_help = std::nullopt;  // kept in advanced_help_items
    bool hidden = false;                                      // not listed at all
    // Makes the command from its settings; empty: CommandBase.
    std::function<std::unique_ptr<parser::Command>(parser::CommandSettings)> cls = nullptr;
};

// Makes the per-command wrapper of each registered command.
using CommandDecoratorFactory = std::function<CallbackWrapper(const CommandRegistration&)>;

struct GroupBaseSettings {
    parser::CommandSettings command;                 // name, help, epilog, own parameters, function
    bool accept_command_prefixes = true;             // resolve unambiguous prefixes of names
    std::optional<std::string> advanced_help;        // the group's help text in advanced help
    CommandDecoratorFactory make_command_decorator;  // empty: no per-command wrapper
    // The line --version prints ("valdex 0.1.0"); unset: no --version option.
    std::optional<std::string> version;
};

struct GroupSettings : GroupBaseSettings {
    OnException on_exception = handling::ExceptionHandler{};  // empty: handle_user_error
    bool configure_logging = true;  // add the run-mode and logging options and step
    LoggingSettings logging;        // passed to the logging configuration step
};

// A command of a group: one "Options" section in help.
class CommandBase : public parser::Command {
  public:
    using parser::Command::Command;
    void format_options(const Context& ctx, parser::HelpFormatter& formatter) const override;
};

class GroupBase : public parser::Group {
  public:
    explicit GroupBase(GroupBaseSettings settings) : GroupBase(std::move(settings), nullptr) {}

    // Registers `function` as a command; runs inside the group's command
    // error wrapper and the per-command wrapper. Returns the command.
    parser::Command& command(CommandRegistration registration, Callback function);
    // Registers a subgroup (help options, prefixes, no run modes or error
    // handling of its own). Returns it.
    GroupBase& group(CommandRegistration registration, Callback function = nullptr);

    // Registered commands that are not advanced, in registration order.
    std::vector<std::string> list_basic_commands(const Context& ctx) const;
    // Registered advanced commands, in registration order.
    std::vector<std::string> list_commands(const Context& ctx) const override;
    // The command of exactly `name`, else of the one name `name` begins;
    // several such names are a usage error naming them, sorted.
    parser::Command* get_command(const Context& ctx, const std::string& name) const override;

    // Which help the next help output shows; set by the help options.
    bool show_advanced_help() const { return show_advanced_help_; }
    // Sets the help level and, when `given`, prints that help and exits.
    void show_help(Context& ctx, bool given, bool advanced);
    // The advanced help text in advanced help when there is one.
    std::optional<std::string> help() const override;
    const std::set<std::string>& advanced_commands() const { return advanced_commands_; }
    const std::map<std::string, std::string>& advanced_help_items() const {
        return advanced_help_items_;
    }

    // "Options" (and "Advanced options", "Advanced commands" in advanced
    // help) and "Commands" sections.
    void format_options(const Context& ctx, parser::HelpFormatter& formatter) const override;

  protected:
    GroupBase(GroupBaseSettings settings, CallbackWrapper command_error_wrapper);

  private:
    // Adds `made` under the registration's name and notes whether it is
    // advanced and its advanced help.
    parser::Command& register_command(const CommandRegistration& registration,
                                      std::unique_ptr<parser::Command> made);

    bool accept_command_prefixes_;
    std::optional<std::string> advanced_help_;
    CommandDecoratorFactory make_command_decorator_;
    CallbackWrapper command_error_wrapper_;
    std::set<std::string> advanced_commands_;
    std::map<std::string, std::string> advanced_help_items_;
    bool show_advanced_help_ = false;
};

// The top-level group: run-mode and logging options, the logging
// configuration step and error handling.
class Group : public GroupBase {
  public:
    explicit Group(GroupSettings settings);

  private:
    struct Equipped;
    explicit Group(Equipped equipped);
    static Equipped equip(GroupSettings settings);
};

struct CommandSettings {
    parser::CommandSettings command;
    OnException on_exception = handling::ExceptionHandler{};  // empty: handle_user_error
    bool configure_logging = true;
    LoggingSettings logging;
    // The line --version prints; unset: no --version option.
    std::optional<std::string> version;
};

// A program that is a single command, equipped like the top-level group.
class Command : public CommandBase {
  public:
    explicit Command(CommandSettings settings);
};

// -h/--help and --advanced-help declared on `f`, in that order of declaration.
DecoratedFunction add_help_options(DecoratedFunction f);

// --version declared on `f`: an eager flag that prints `version_line` through
// the context's help printer and ends the run with status 0.
DecoratedFunction version_option(DecoratedFunction f, std::string version_line);

}  // namespace brix::cmdline
