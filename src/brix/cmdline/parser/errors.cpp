/*
 * Builds the parser's error messages. `UsageError` copies the usage line and a help hint out of
 * the context when it is constructed, and `render` assembles them in front of the message. The
 * subclasses only compose their message text, then pass it up with the same context.
 */
#include "brix/cmdline/parser/errors.h"

#include "brix/cmdline/parser/command.h"
#include "brix/cmdline/parser/context.h"
#include "brix/cmdline/parser/parameter.h"

namespace brix::cmdline::parser {

UsageError::UsageError(std::string message, const Context* ctx)
    : ParsingError(std::move(message), 2) {
    // Without a context the error renders as just "Error: " plus the message.
    if (!ctx) return;
    usage_ = ctx->get_usage();
    const auto& names = ctx->command.help_option_names();
    // The first help option name is used. A path "valdex extract" and a name "--help" give "Try
    // 'valdex extract --help' for help.". A command without help options gets no hint.
    if (!names.empty()) hint_ = "Try '" + ctx->command_path() + " " + names.front() + "' for help.";
}

std::string UsageError::render() const {
    std::string out;
    if (!usage_.empty()) out += usage_ + "\n";
    if (!hint_.empty()) out += hint_ + "\n";
    // The empty line separating the error from the usage block appears only when there is such a
    // block.
    if (!out.empty()) out += "\n";
    return out + "Error: " + message();
}

std::string param_hint(const Parameter& param, const Context* ctx) {
    std::string hint = param.error_hint();
    // The variable is mentioned only when the recorded source is the environment and the parameter
    // still reports a variable name.
    if (ctx && ctx->get_parameter_source(param.name()) == ParameterSource::Environment) {
        if (const auto var = param.envvar_name(*ctx))
            hint += " (from environment variable " + *var + ")";
    }
    return hint;
}

// Without a parameter the message is just "Invalid value: " plus the reason.
BadParameter::BadParameter(const std::string& reason, const Context* ctx, const Parameter* param)
    : UsageError(param ? "Invalid value for " + param_hint(*param, ctx) + ": " + reason
                       : "Invalid value: " + reason,
                 ctx) {}

MissingParameter::MissingParameter(const Context* ctx, const Parameter& param)
    : UsageError(std::string("Missing ") + param.kind_name() + " " + param.error_hint() + ".",
                 ctx) {}

NoSuchOption::NoSuchOption(const std::string& option, const Context* ctx)
    : UsageError("No such option: " + option, ctx) {}

}  // namespace brix::cmdline::parser
