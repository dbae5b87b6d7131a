/*
 * Builds command groups and commands on top of the parser. A group's or single command's settings
 * pass through a chain of DecoratedFunction steps (logging, error handling, help, version), and
 * the options these steps declare are appended after the command's own parameters. A Group is
 * built in two stages: equip runs the chain and keeps the command error wrapper, which GroupBase
 * then applies around every function registered through command(). The help options set the
 * group's show_advanced_help_ flag. help() and format_options read that flag to choose between the
 * basic page and the advanced page. Command lookup falls back to unambiguous prefixes.
 */
#include "brix/cmdline/group.h"

#include <algorithm>
#include <stdexcept>

#include "brix/cmdline/markup_help_formatter.h"
#include "brix/cmdline/option.h"
#include "brix/text/join.h"
#include "brix/text/strip_ansi.h"

namespace brix::cmdline {

namespace {

// The options declared on `f` go after the command's own parameters; its
// function becomes the command's.
void adopt(parser::CommandSettings& settings, DecoratedFunction f) {
    // The callback is replaced by the decorated one, which may already be wrapped by error
    // handling, so the function must be taken from the DecoratedFunction and not from the old
    // settings.
    settings.callback = std::move(f.callback);
    settings.params.insert(settings.params.end(), f.params.begin(), f.params.end());
}

ParameterPtr help_option(bool advanced) {
    OptionSettings s;
    s.is_flag = true;
    s.is_eager = true;
    s.expose_value = false;
    s.help.emplace(advanced ? "Show advanced help message and exit."
                            : "Show this message and exit.");
    // On the advanced page the texts swap: -h/--help reads as the way back to basic help, and
    // --advanced-help reads as this message.
    s.advanced_help.emplace(advanced ? "Show this message and exit."
                                     : "Show basic help message and exit.");
    s.mutually_exclusive = {advanced ? "help" : "advanced_help"};
    // show_help stores the help level even when the value is false, and only a true value prints
    // help and exits. On a command that is not a GroupBase, the option just returns its value.
    s.callback = [advanced](Context& ctx, const parser::Parameter&, const Value& value) {
        if (auto* group = dynamic_cast<GroupBase*>(&ctx.command))
            group->show_help(ctx, value.truthy(), advanced);
        return value;
    };
    const std::vector<std::string> decls = advanced ? std::vector<std::string>{"--advanced-help"}
                                                    : std::vector<std::string>{"-h", "--help"};
    return std::make_shared<Option>(decls, s);
}

parser::CommandSettings with_help_options(parser::CommandSettings settings,
                                          std::optional<std::string> version) {
    // A fresh DecoratedFunction with no parameters, so adopt appends only the help and version
    // options, after the parameters adopted earlier.
    DecoratedFunction f{std::move(settings.callback), {}, nullptr};
    f = add_help_options(std::move(f));
    // Declared last, so listed first: just above the help options.
    if (version) f = version_option(std::move(f), std::move(*version));
    adopt(settings, std::move(f));
    // The group declares its own help options; the first name shows in hints.
    settings.add_help_option = false;
    settings.help_option_names = {"-h", "--help"};
    // Group options stand before the command name; the rest is the command's.
    if (!settings.context_settings.allow_interspersed_args)
        settings.context_settings.allow_interspersed_args = false;
    return settings;
}

// Rows and whether any listed option can be repeated.
struct OptionRows {
    std::vector<parser::HelpRecord> rows;
    bool repeatable = false;
    void add(parser::HelpRecord record, const parser::Parameter& param) {
        rows.push_back(std::move(record));
        // One repeatable option is enough for the whole section heading to get REPEAT_SUFFIX.
        repeatable = repeatable || param.multiple();
    }
    void write(parser::HelpFormatter& formatter, const std::string& heading) const {
        // An empty section is left out, heading included.
        if (rows.empty()) return;
        parser::HelpFormatter::Section section(
            formatter, heading + (repeatable ? std::string(REPEAT_SUFFIX) : ""));
        formatter.write_dl(rows);
    }
};

}  // namespace

DecoratedFunction add_help_options(DecoratedFunction f) {
    // declare puts each option in front, so the finished list reads --advanced-help, then
    // -h/--help. A parameter already declared under either name is kept, and no duplicate is
    // added.
    if (!f.declares("help")) f.declare(help_option(false));
    if (!f.declares("advanced_help")) f.declare(help_option(true));
    return f;
}

DecoratedFunction version_option(DecoratedFunction f, std::string version_line) {
    // An existing version parameter wins, and the new line is dropped.
    if (f.declares("version")) return f;
    OptionSettings s;
    s.is_flag = true;
    s.is_eager = true;
    s.expose_value = false;
    s.allow_from_autoenv = false;
    s.help.emplace("Show the version and exit.");
    s.callback = [line = std::move(version_line)](Context& ctx, const parser::Parameter&,
                                                  const Value& value) {
        // Under resilient parsing nothing prints and the run goes on, even when --version is
        // given.
        if (value.truthy() && !ctx.resilient_parsing) {
            ctx.print_help(line);
            ctx.exit(0);
        }
        return value;
    };
    f.declare(std::make_shared<Option>(std::vector<std::string>{"--version"}, s));
    return f;
}

// Every parameter with a help record goes into a single Options section, whether or not it is an
// advanced Option.
void CommandBase::format_options(const Context& ctx, parser::HelpFormatter& formatter) const {
    OptionRows options;
    for (const parser::Parameter* param : get_params())
        if (auto record = param->get_help_record(ctx)) options.add(std::move(*record), *param);
    options.write(formatter, "Options");
}

// The settings pass through with_help_options before the parser group is built, so the help and
// version options exist from construction.
GroupBase::GroupBase(GroupBaseSettings settings, CallbackWrapper command_error_wrapper)
    : parser::Group(with_help_options(std::move(settings.command), std::move(settings.version))),
      accept_command_prefixes_(settings.accept_command_prefixes),
      advanced_help_(std::move(settings.advanced_help)),
      make_command_decorator_(std::move(settings.make_command_decorator)),
      command_error_wrapper_(std::move(command_error_wrapper)) {}

namespace {

// The parser's settings of a registered command or group.
parser::CommandSettings registered_settings(const CommandRegistration& registration,
                                            Callback function) {
    // Only these registration fields reach the parser. advanced and advanced_help are recorded by
    // the group, and cls chooses the command class.
    parser::CommandSettings settings;
    settings.name = registration.name;
    settings.help = registration.help;
    settings.short_help = registration.short_help;
    settings.epilog = registration.epilog;
    settings.params = registration.params;
    settings.hidden = registration.hidden;
    settings.callback = std::move(function);
    return settings;
}

}  // namespace

parser::Command& GroupBase::register_command(const CommandRegistration& registration,
                                             std::unique_ptr<parser::Command> made) {
    parser::Command& added = add_command(std::move(made));
    if (registration.advanced) advanced_commands_.insert(registration.name);
    // An absent or empty advanced help text is not recorded.
    if (registration.advanced_help && !registration.advanced_help->empty())
        advanced_help_items_[registration.name] = *registration.advanced_help;
    return added;
}

// The per-command wrapper is applied first, and the group's command error wrapper second. The
// error wrapper therefore runs outermost, around the per-command wrapper and the function.
parser::Command& GroupBase::command(CommandRegistration registration, Callback function) {
    if (registration.name.empty()) throw std::invalid_argument("a command needs a name");
    if (!function) function = [](Context&, Map) { return Value(); };
    // The factory may return an empty wrapper for a registration. That command then gets no
    // per-command wrapping.
    if (make_command_decorator_) {
        if (CallbackWrapper per_command = make_command_decorator_(registration))
            function = per_command(std::move(function));
    }
    if (command_error_wrapper_) function = command_error_wrapper_(std::move(function));
    parser::CommandSettings settings = registered_settings(registration, std::move(function));
    // Without cls, the command is a CommandBase with a single Options section.
    auto made = registration.cls ? registration.cls(std::move(settings))
                                 : std::make_unique<CommandBase>(std::move(settings));
    return register_command(registration, std::move(made));
}

// A subgroup may have no function, and then the per-command wrapper is skipped. It is built
// without this group's error wrapper or decorator factory, so it gets help options and prefix
// matching but no error handling of its own.
GroupBase& GroupBase::group(CommandRegistration registration, Callback function) {
    if (registration.name.empty()) throw std::invalid_argument("a group needs a name");
    if (make_command_decorator_ && function) {
        if (CallbackWrapper per_command = make_command_decorator_(registration))
            function = per_command(std::move(function));
    }
    GroupBaseSettings settings;
    settings.command = registered_settings(registration, std::move(function));
    // The object just registered was made as a GroupBase, which this cast relies on.
    return static_cast<GroupBase&>(
        register_command(registration, std::make_unique<GroupBase>(std::move(settings))));
}

std::vector<std::string> GroupBase::list_basic_commands(const Context&) const {
    std::vector<std::string> names;
    for (const auto& entry : commands())
        if (!advanced_commands_.count(entry.first)) names.push_back(entry.first);
    return names;
}

// This parser hook returns only the advanced commands. format_options pairs it with
// list_basic_commands to build the two listings.
std::vector<std::string> GroupBase::list_commands(const Context&) const {
    std::vector<std::string> names;
    for (const auto& entry : commands())
        if (advanced_commands_.count(entry.first)) names.push_back(entry.first);
    return names;
}

parser::Command* GroupBase::get_command(const Context& ctx, const std::string& name) const {
    // An exact name wins over prefix matching. With run and run-all both registered, run selects
    // run.
    if (parser::Command* exact = parser::Group::get_command(ctx, name)) return exact;
    if (!accept_command_prefixes_ || name.empty()) return nullptr;
    // Every registered command takes part, the basic ones too.
    std::vector<std::string> candidates;
    // Example: sta against start, status and stop matches start and status, and the two are
    // reported, sorted, as ambiguous.
    for (const auto& entry : commands())
        if (entry.first.compare(0, name.size(), name) == 0) candidates.push_back(entry.first);
    if (candidates.empty()) return nullptr;
    // The single match is looked up again by its full name through the parser.
    if (candidates.size() == 1) return parser::Group::get_command(ctx, candidates.front());
    std::sort(candidates.begin(), candidates.end());
    ctx.fail(name + " is ambiguous (matches are: " + text::join(", ", candidates, " and ") + ")");
}

void GroupBase::show_help(Context& ctx, bool given, bool advanced) {
    // The level is stored before the checks, so it sticks even when the flag is absent or parsing
    // is resilient.
    show_advanced_help_ = advanced;
    if (!given || ctx.resilient_parsing) return;
    ctx.print_help(ctx.get_help());
    ctx.exit(0);
}

std::optional<std::string> GroupBase::help() const {
    // An empty advanced text falls back to the ordinary help.
    if (show_advanced_help_ && advanced_help_ && !advanced_help_->empty()) return advanced_help_;
    return parser::Group::help();
}

void GroupBase::format_options(const Context& ctx, parser::HelpFormatter& formatter) const {
    // The page is decided once, from the level the help options last set.
    const bool advanced_page = show_advanced_help_;
    OptionRows basic;
    OptionRows advanced;
    for (const parser::Parameter* param : get_params()) {
        // Only Option parameters have a per-page record and can be advanced. Any other parameter
        // goes under Options with its plain record.
        const auto* option = dynamic_cast<const Option*>(param);
        auto record =
            option ? option->help_record(ctx, advanced_page) : param->get_help_record(ctx);
        if (!record) continue;
        (option && option->advanced() ? advanced : basic).add(std::move(*record), *param);
    }
    basic.write(formatter, "Options");
    if (advanced_page) advanced.write(formatter, "Advanced options");
    // Basic commands are listed on both pages, and advanced commands only on the advanced page.
    format_commands(ctx, formatter, list_basic_commands(ctx), "Commands");
    if (advanced_page) format_commands(ctx, formatter, list_commands(ctx), "Advanced commands");
}

// Carries equip's result, the trimmed settings plus the error wrapper, so the private constructor
// can pass both to GroupBase.
struct Group::Equipped {
    GroupBaseSettings settings;
    CallbackWrapper command_error_wrapper;
};

Group::Equipped Group::equip(GroupSettings settings) {
    DecoratedFunction f{std::move(settings.command.callback), {}, nullptr};
    // Logging comes first and error handling second, so the error handler's wrapping lies
    // outermost around whatever the logging step did to the function.
    f = add_logging_configuration(std::move(f), settings.configure_logging, settings.logging);
    f = add_error_handling(std::move(f), settings.on_exception);
    // The wrapper is copied out before adopt takes f and moves from it.
    CallbackWrapper wrapper = f.command_error_wrapper;
    adopt(settings.command, std::move(f));
    // Slices off on_exception, configure_logging and logging, which equip has already used.
    return {std::move(static_cast<GroupBaseSettings&>(settings)), std::move(wrapper)};
}

// Delegating through equip lets the decorator chain run before the GroupBase base is constructed,
// since a base must exist before any constructor body runs.
Group::Group(GroupSettings settings) : Group(equip(std::move(settings))) {}

Group::Group(Equipped equipped)
    : GroupBase(std::move(equipped.settings), std::move(equipped.command_error_wrapper)) {}

namespace {

// Same chain as Group::equip, but the command error wrapper is not kept. A single command
// registers nothing else, so only its own function is wrapped.
parser::CommandSettings equip_command(CommandSettings settings) {
    DecoratedFunction f{std::move(settings.command.callback), {}, nullptr};
    // Declared first, so listed last of these: just above the help option.
    if (settings.version) f = version_option(std::move(f), std::move(*settings.version));
    f = add_logging_configuration(std::move(f), settings.configure_logging, settings.logging);
    f = add_error_handling(std::move(f), settings.on_exception);
    adopt(settings.command, std::move(f));
    return std::move(settings.command);
}

}  // namespace

Command::Command(CommandSettings settings) : CommandBase(equip_command(std::move(settings))) {}

}  // namespace brix::cmdline
