/*
 * Turns a command line into a filled context and runs commands. The Tokenizer splits the arguments
 * into raw values keyed by parameter name, the order in which parameters first appeared, and the
 * leftovers. Command::parse_args then lets every parameter process those values, eager ones first,
 * and fails on unexpected leftovers. Group reuses that parsing and keeps the first leftover as the
 * command name in protected_args; its invoke resolves that name, runs the group's own function,
 * then parses and runs the command in a child context. Help pages come from format_help writing
 * usage, text, options and epilog onto a formatter made by the context.
 */
#include "brix/cmdline/parser/command.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>

#include "brix/cmdline/parser/errors.h"
#include "brix/errors/error.h"
#include "brix/text/closest_match.h"
#include "brix/text/join.h"
#include "brix/text/strip_ansi.h"

namespace brix::cmdline::parser {

namespace {

// What the tokenizer found: raw values by parameter name, the parameters in
// the order they first appeared, and the arguments no parameter took.
struct Tokens {
    // For a parameter that allows multiple values, this holds a list in the order given; otherwise
    // a later occurrence overwrites an earlier one.
    ParsedValues values;
    // Feeds order_for_processing: each parameter appears once, at its first appearance.
    std::vector<const Parameter*> order;
    // Positional arguments left over after every argument parameter has taken one.
    std::vector<std::string> rest;
};

class Tokenizer {
  public:
    Tokenizer(const Context& ctx, const std::vector<Parameter*>& params) : ctx_(ctx) {
        for (Parameter* param : params) {
            // A parameter with no option names is positional, and positional parameters are filled
            // in declaration order.
            if (param->opts().empty() && param->secondary_opts().empty()) {
                arguments_.push_back(param);
                continue;
            }
            // Main names map to on=true, secondary names (such as a flag's "--no-" form) to false.
            // A name declared twice goes to the parameter declared later.
            for (const auto& opt : param->opts()) names_[opt] = {param, true};
            for (const auto& opt : param->secondary_opts()) names_[opt] = {param, false};
        }
    }

    Tokens run(const std::vector<std::string>& args) {
        pending_.assign(args.begin(), args.end());
        std::vector<std::string> positional;
        while (!pending_.empty()) {
            std::string arg = std::move(pending_.front());
            pending_.pop_front();
            // "--" ends option processing; everything after it is treated as positional, through
            // the append further down.
            if (arg == "--") break;
            // A lone "-" is positional, but anything longer that starts with a dash, such as "-5",
            // is parsed as an option.
            if (arg.size() > 1 && arg[0] == '-') {
                process_option(arg);
            } else if (ctx_.allow_interspersed_args) {
                positional.push_back(std::move(arg));
            } else {
                // Everything from the first positional argument on is left as it is.
                pending_.push_front(std::move(arg));
                break;
            }
        }
        positional.insert(positional.end(), pending_.begin(), pending_.end());
        std::size_t next = 0;
        for (const Parameter* argument : arguments_) {
            // Each argument parameter takes at most one value: args "a b c" with two argument
            // parameters give "a", "b" and rest ["c"].
            if (next < positional.size()) tokens_.values[argument->name()] = positional[next++];
            // Noted even without a value, so every argument parameter takes part in the ordering.
            note(argument);
        }
        tokens_.rest.assign(positional.begin() + static_cast<std::ptrdiff_t>(next),
                            positional.end());
        // tokens_ is moved out, so a Tokenizer is good for a single run.
        return std::move(tokens_);
    }

  private:
    struct Target {
        const Parameter* param;
        bool on;  // a flag's "on" name rather than its "--no-" name
    };

    static bool is_short(const std::string& opt) { return opt.size() == 2 && opt[0] == '-'; }

    void process_option(const std::string& arg) {
        std::string name = arg;
        std::optional<std::string> attached;
        // The split is at the first '=': "--out=a=b" gives the name "--out" and the value "a=b".
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            attached = arg.substr(eq + 1);
        }
        // Short names are never matched whole here. So "-o=x" goes through short processing, where
        // "-o" takes "=x" as its value.
        if (const auto it = names_.find(name); it != names_.end() && !is_short(name)) {
            take(name, it->second, attached);
            return;
        }
        // An unknown name with a double dash fails at once; an unknown single-dash word is tried
        // letter by letter.
        if (arg.compare(0, 2, "--") == 0) throw NoSuchOption(name, &ctx_);
        process_short_options(arg);
    }

    // "-vq" is "-v -q"; "-ofile" is "-o file".
    void process_short_options(const std::string& arg) {
        // Flags take nothing and the loop goes on. The first non-flag takes the rest of the word,
        // or the next argument when the word ends with it: "-vofile" gives -v and -o "file", while
        // "-vo x" gives -o "x".
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const std::string opt = std::string("-") + arg[i];
            const auto it = names_.find(opt);
            if (it == names_.end()) throw NoSuchOption(opt, &ctx_);
            if (!it->second.param->is_flag()) {
                std::optional<std::string> attached;
                if (i + 1 < arg.size()) attached = arg.substr(i + 1);
                take(opt, it->second, attached);
                return;
            }
            take(opt, it->second, std::nullopt);
        }
    }

    void take(const std::string& opt, const Target& target,
              const std::optional<std::string>& attached) {
        Value value;
        if (target.param->is_flag()) {
            // "--verbose=1" is rejected for a flag, and so is a short flag with an attached value.
            if (attached) throw UsageError("Option '" + opt + "' does not take a value.", &ctx_);
            // A "--no-" name stores false, and a main name stores true.
            value = target.on;
        } else if (attached) {
            value = *attached;
        } else {
            if (pending_.empty())
                throw UsageError("Option '" + opt + "' requires an argument.", &ctx_);
            // The next argument is taken even if it looks like an option: "-o --x" gives -o the
            // value "--x".
            value = std::move(pending_.front());
            pending_.pop_front();
        }
        const std::string& name = target.param->name();
        if (target.param->multiple()) {
            Value& slot = tokens_.values[name];
            // A slot that operator[] has just created is not a list yet, so the first value starts
            // the list.
            if (!slot.is_list()) slot = List{};
            slot.as_list().push_back(std::move(value));
        } else {
            tokens_.values[name] = std::move(value);
        }
        note(target.param);
    }

    void note(const Parameter* param) {
        // A linear search keeps only the first appearance; later repeats do not move a parameter.
        if (std::find(tokens_.order.begin(), tokens_.order.end(), param) == tokens_.order.end())
            tokens_.order.push_back(param);
    }

    const Context& ctx_;
    std::unordered_map<std::string, Target> names_;
    std::vector<const Parameter*> arguments_;
    std::deque<std::string> pending_;
    Tokens tokens_;
};

// Eager parameters first; within each kind, those given on the command line
// in the order they appeared, then the others in declaration order.
std::vector<Parameter*> order_for_processing(const std::vector<Parameter*>& params,
                                             const std::vector<const Parameter*>& seen) {
    // Parameters never seen get the largest position, so they sort after every seen one. The
    // stable sort keeps them in declaration order.
    const auto position = [&](const Parameter* p) {
        const auto it = std::find(seen.begin(), seen.end(), p);
        return it == seen.end() ? std::numeric_limits<std::ptrdiff_t>::max() : it - seen.begin();
    };
    std::vector<Parameter*> ordered = params;
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Parameter* a, const Parameter* b) {
        // Eagerness outranks position: in "cmd -x 1 --help", --help is processed before -x, so
        // help is shown before -x is checked.
        if (a->is_eager() != b->is_eager()) return a->is_eager();
        return position(a) < position(b);
    });
    return ordered;
}

std::string rstrip_newlines(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

Command::Command(CommandSettings settings) : settings_(std::move(settings)) {
    // No help option is made when it is disabled or has no names.
    if (settings_.add_help_option && !settings_.help_option_names.empty()) {
        OptionSettings help;
        help.is_flag = true;
        // Eager, so it runs before parameters that could fail. Its value is not exposed, so the
        // command function never receives it.
        help.is_eager = true;
        help.expose_value = false;
        help.help = "Show this message and exit.";
        help.callback = [](Context& ctx, const Parameter&, const Value& value) -> Value {
            // Under resilient parsing the option is parsed, but nothing is printed and the run
            // does not exit.
            if (value.truthy() && !ctx.resilient_parsing) {
                ctx.print_help(ctx.get_help());
                // Ends the run through the context's exit; main turns exit code 0 into a result of
                // 0.
                ctx.exit(0);
            }
            return value;
        };
        // get_params lists this option after the declared ones.
        help_option_ = std::make_shared<Option>(settings_.help_option_names, help);
    }
}

std::vector<Parameter*> Command::get_params() const {
    std::vector<Parameter*> params;
    for (const auto& p : settings_.params) params.push_back(p.get());
    if (help_option_) params.push_back(help_option_.get());
    return params;
}

std::string Command::get_short_help_str(int limit) const {
    // A given short help wins even when it is empty.
    if (settings_.short_help) return *settings_.short_help;
    const auto text = help();
    return text ? make_default_short_help(*text, limit) : std::string();
}

std::unique_ptr<Context> Command::make_context(const std::string& info_name,
                                               const std::vector<std::string>& args,
                                               Context* parent, const ContextSettings& extra) {
    // The command's own defaults come first, then every field that is set in `extra` overrides
    // them.
    ContextSettings settings = settings_.context_settings;
    const auto over = [](auto& own, const auto& given) {
        if (given) own = given;
    };
    over(settings.auto_envvar_prefix, extra.auto_envvar_prefix);
    over(settings.terminal_width, extra.terminal_width);
    over(settings.max_content_width, extra.max_content_width);
    over(settings.color, extra.color);
    over(settings.allow_interspersed_args, extra.allow_interspersed_args);
    over(settings.allow_extra_args, extra.allow_extra_args);
    over(settings.resilient_parsing, extra.resilient_parsing);
    over(settings.formatter_factory, extra.formatter_factory);
    over(settings.help_printer, extra.help_printer);
    auto ctx = std::make_unique<Context>(*this, parent, info_name, settings);
    // The context comes back already filled, and parsing errors propagate from here.
    parse_args(*ctx, args);
    return ctx;
}

std::vector<std::string> Command::parse_args(Context& ctx, const std::vector<std::string>& args) {
    // Only a completely empty argument list counts; resilient parsing suppresses the help.
    if (args.empty() && settings_.no_args_is_help && !ctx.resilient_parsing) {
        ctx.print_help(ctx.get_help());
        ctx.exit(0);
    }
    const std::vector<Parameter*> params = get_params();
    Tokens tokens = Tokenizer(ctx, params).run(args);
    // The command function gets its values in declaration order, whatever
    // the order of processing.
    for (const Parameter* param : params)
        if (param->expose_value()) ctx.params.set(param->name(), Value());
    for (Parameter* param : order_for_processing(params, tokens.order))
        param->handle_parse_result(ctx, tokens.values);
    // For example, leftovers ["a","b"] give "Got unexpected extra arguments (a b)".
    if (!tokens.rest.empty() && !ctx.allow_extra_args && !ctx.resilient_parsing) {
        ctx.fail(std::string(tokens.rest.size() == 1 ? "Got unexpected extra argument ("
                                                     : "Got unexpected extra arguments (") +
                 brix::text::join(" ", tokens.rest) + ")");
    }
    ctx.args = tokens.rest;
    return tokens.rest;
}

Value Command::invoke(Context& ctx) {
    // A command without a function yields an empty value.
    if (!settings_.callback) return {};
    return settings_.callback(ctx, ctx.params);
}

Value Command::main(const std::vector<std::string>& args, const std::string& prog_name,
                    const ContextSettings& extra) {
    try {
        auto ctx = make_context(prog_name, args, nullptr, extra);
        return invoke(*ctx);
    } catch (const Exit& e) {
        // Non-zero exits become ExitRequest, and any other exception passes through unchanged.
        if (e.code() != 0) throw brix::ExitRequest(e.code());
        return 0;
    }
}

std::string Command::get_usage(const Context& ctx) const {
    auto formatter = ctx.make_formatter();
    format_usage(ctx, *formatter);
    return rstrip_newlines(formatter->getvalue());
}

std::string Command::get_help(const Context& ctx) const {
    auto formatter = ctx.make_formatter();
    format_help(ctx, *formatter);
    return rstrip_newlines(formatter->getvalue());
}

std::vector<std::string> Command::collect_usage_pieces(const Context& ctx) const {
    std::vector<std::string> pieces;
    // An empty options metavar is left out of the usage line.
    if (!settings_.options_metavar.empty()) pieces.push_back(settings_.options_metavar);
    for (const Parameter* param : get_params()) {
        auto more = param->get_usage_pieces(ctx);
        pieces.insert(pieces.end(), more.begin(), more.end());
    }
    return pieces;
}

void Command::format_help(const Context& ctx, HelpFormatter& formatter) const {
    format_usage(ctx, formatter);
    format_help_text(ctx, formatter);
    format_options(ctx, formatter);
    format_epilog(ctx, formatter);
}

void Command::format_usage(const Context& ctx, HelpFormatter& formatter) const {
    formatter.write_usage(ctx.command_path(), brix::text::join(" ", collect_usage_pieces(ctx)));
}

void Command::format_help_text(const Context&, HelpFormatter& formatter) const {
    const auto text = help();
    if (!text || text->empty()) return;
    formatter.write_paragraph();
    // The Indentation object indents until it goes out of scope at the end of the method.
    HelpFormatter::Indentation indented(formatter);
    // A form feed ends the part of the help text meant for help pages.
    formatter.write_text(text->substr(0, text->find('\f')));
}

void Command::format_options(const Context& ctx, HelpFormatter& formatter) const {
    std::vector<HelpRecord> rows;
    // Parameters that return no help record are skipped. The section is written only when at least
    // one row remains.
    for (const Parameter* param : get_params())
        if (auto record = param->get_help_record(ctx)) rows.push_back(std::move(*record));
    if (rows.empty()) return;
    HelpFormatter::Section section(formatter, "Options");
    formatter.write_dl(rows);
}

void Command::format_epilog(const Context&, HelpFormatter& formatter) const {
    if (!settings_.epilog || settings_.epilog->empty()) return;
    formatter.write_paragraph();
    HelpFormatter::Indentation indented(formatter);
    formatter.write_text(*settings_.epilog);
}

Group::Group(CommandSettings settings, bool invoke_without_command)
    : Command([&] {
          // Runs before the base is constructed, so no_args_is_help always follows
          // invoke_without_command, whatever the settings said.
          settings.no_args_is_help = !invoke_without_command;
          return std::move(settings);
      }()),
      invoke_without_command_(invoke_without_command) {}

Command& Group::add_command(std::unique_ptr<Command> command, std::optional<std::string> name) {
    const std::string key = name.value_or(command->name());
    const auto it = std::find_if(commands_.begin(), commands_.end(),
                                 [&](const auto& entry) { return entry.first == key; });
    // The reference is taken before the pointer is moved away.
    Command& added = *command;
    if (it != commands_.end()) {
        // Re-adding under an existing key replaces that command but keeps its place in the
        // listing.
        it->second = std::move(command);
    } else {
        commands_.emplace_back(key, std::move(command));
    }
    return added;
}

Command* Group::get_command(const Context&, const std::string& name) const {
    for (const auto& [key, command] : commands_)
        if (key == name) return command.get();
    return nullptr;
}

std::vector<std::string> Group::list_commands(const Context&) const {
    std::vector<std::string> names;
    for (const auto& entry : commands_) names.push_back(entry.first);
    // Sorting affects only the returned copy; commands_ keeps the order of adding.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Group::parse_args(Context& ctx, const std::vector<std::string>& args) {
    // The base parse leaves the command name and its arguments as leftovers.
    std::vector<std::string> rest = Command::parse_args(ctx, args);
    ctx.protected_args.clear();
    if (!rest.empty()) {
        // The command name goes into protected_args, so ctx.args holds only the command's own
        // arguments.
        ctx.protected_args.push_back(rest.front());
        rest.erase(rest.begin());
    }
    ctx.args = rest;
    return rest;
}

std::tuple<std::string, Command*, std::vector<std::string>> Group::resolve_command(
    Context& ctx, const std::vector<std::string>& args) {
    // args must not be empty; invoke checks this before calling.
    const std::string& name = args.front();
    Command* command = get_command(ctx, name);
    // Under resilient parsing an unknown name gives a null command, and invoke then returns an
    // empty value.
    if (!command && !ctx.resilient_parsing) {
        std::vector<std::string> names;
        for (const auto& entry : commands_) names.push_back(entry.first);
        std::string message = "No such command " + quote_text(name) + ".";
        // Suggestions are drawn from every registered name, hidden ones included.
        if (const auto meant = text::closest_match(name, names))
            message += " Did you mean " + quote_text(*meant) + "?";
        ctx.fail(message);
    }
    // A command found by a shorter name still runs under its registered one,
    // which its usage line and its environment variables show.
    std::string resolved;
    // The registered key is found by pointer. A command that get_command returns but that is not
    // registered leaves the name empty.
    for (const auto& [key, registered] : commands_)
        if (registered.get() == command) resolved = key;
    return {command ? resolved : std::string(), command,
            std::vector<std::string>(args.begin() + 1, args.end())};
}

Value Group::invoke(Context& ctx) {
    // Rebuilds the full list: the command name first, then its arguments.
    std::vector<std::string> args = ctx.protected_args;
    args.insert(args.end(), ctx.args.begin(), ctx.args.end());
    ctx.protected_args.clear();
    // With no command, the group's own function runs only when invoking without a command is
    // allowed.
    if (args.empty()) {
        if (invoke_without_command_) return Command::invoke(ctx);
        ctx.fail("Missing command.");
    }
    auto [name, command, rest] = resolve_command(ctx, args);
    if (!command) return {};
    // invoked_subcommand is set before the group's function runs, so that function can see which
    // command follows.
    ctx.invoked_subcommand = name;
    // The group's function runs before the command's arguments are parsed, so it runs even if they
    // turn out to be invalid.
    Command::invoke(ctx);
    // The child context has this context as its parent and gets only the arguments after the
    // command name.
    auto sub = command->make_context(name, rest, &ctx);
    return command->invoke(*sub);
}

std::vector<std::string> Group::collect_usage_pieces(const Context& ctx) const {
    std::vector<std::string> pieces = Command::collect_usage_pieces(ctx);
    pieces.push_back("COMMAND [ARGS]...");
    return pieces;
}

void Group::format_options(const Context& ctx, HelpFormatter& formatter) const {
    Command::format_options(ctx, formatter);
    // Commands are listed after the group's options.
    format_commands(ctx, formatter);
}

void Group::format_commands(const Context& ctx, HelpFormatter& formatter) const {
    format_commands(ctx, formatter, list_commands(ctx), "Commands");
}

void Group::format_commands(const Context& ctx, HelpFormatter& formatter,
                            const std::vector<std::string>& names, std::string_view heading) const {
    std::vector<std::pair<std::string, const Command*>> listed;
    for (const std::string& name : names) {
        const Command* command = get_command(ctx, name);
        // Unknown and hidden names are skipped.
        if (command && !command->hidden()) listed.emplace_back(name, command);
    }
    if (listed.empty()) return;
    int longest = 0;
    for (const auto& entry : listed)
        longest = std::max(longest, brix::text::visible_width(entry.first));
    // Short help is cut to the width minus 6 minus the longest visible name: a width of 80 and a
    // longest name of 10 allow 64 characters.
    const int limit = formatter.width() - 6 - longest;
    std::vector<HelpRecord> rows;
    for (const auto& [name, command] : listed)
        rows.emplace_back(name, command->get_short_help_str(limit));
    HelpFormatter::Section section(formatter, heading);
    formatter.write_dl(rows);
}

}  // namespace brix::cmdline::parser
