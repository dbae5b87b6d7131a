/*
 * Defines how command parameters are declared and how each turns parser output into a stored
 * value. `Option::parse_decls` splits declaration strings into a name, primary names and
 * "/"-separated secondary names, and `Argument` checks its name. `handle_parse_result` takes the
 * raw value from the parsed values, the environment or the default, in that order, and records
 * that source on the context. It then runs `process_value` (type conversion, the required check,
 * the callback) and stores the result in `ctx.params` when the value is exposed. The metavar,
 * error-hint and help-record methods give the text used by usage lines, help pages and messages.
 */
#include "brix/cmdline/parser/parameter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "brix/cmdline/parser/context.h"
#include "brix/cmdline/parser/errors.h"

namespace brix::cmdline::parser {

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Length of the leading dashes of an option name.
std::size_t prefix_length(const std::string& opt) {
    // For a name made only of dashes this is `npos`. `parse_decls` rejects such primary names.
    return opt.find_first_not_of('-');
}

// Only spaces are trimmed; an all-space string gives an empty one.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool value_is_missing(const Value& value) {
    // Null or an empty list counts as missing. False, zero or an empty string do not.
    return value.is_null() || (value.is_list() && value.as_list().empty());
}

}  // namespace

// {"-d", "--debug"} gives name "debug" with both as opts. "--shout/--no-shout" gives opt
// "--shout", secondary "--no-shout" and name "shout".
Option::Declarations Option::parse_decls(const std::vector<std::string>& decls) {
    Declarations d;
    std::vector<std::string> possible_names;
    for (const std::string& decl : decls) {
        if (decl.empty()) throw std::invalid_argument("empty option declaration");
        // A declaration without a leading dash is the explicit name, and at most one is allowed.
        if (decl[0] != '-') {
            if (!d.name.empty())
                throw std::invalid_argument("option name '" + decl + "' given after '" + d.name +
                                            "'");
            d.name = decl;
            continue;
        }
        const auto slash = decl.find('/');
        const std::string first = trim(decl.substr(0, slash));
        // Rejects declarations such as "/--off" or "--", which leave no name before the slash.
        if (first.empty() || first.find_first_not_of('-') == std::string::npos)
            throw std::invalid_argument("malformed option declaration '" + decl + "'");
        possible_names.push_back(first);
        d.opts.push_back(first);
        if (slash != std::string::npos) {
            const std::string second = trim(decl.substr(slash + 1));
            // A slash with nothing after it adds no secondary name.
            if (!second.empty()) d.secondary_opts.push_back(second);
        }
    }
    if (d.name.empty()) {
        // The name comes from the name with the longest dash prefix, first one wins.
        std::stable_sort(possible_names.begin(), possible_names.end(),
                         [](const std::string& a, const std::string& b) {
                             return prefix_length(a) > prefix_length(b);
                         });
        std::string name = possible_names.empty() ? "" : possible_names.front();
        name = name.substr(prefix_length(name));
        std::replace(name.begin(), name.end(), '-', '_');
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        d.name = name;
    }
    // Reached only when no declaration gave a name, as with an empty list. Any accepted dashed
    // name leaves a non-empty remainder.
    if (d.name.empty()) throw std::invalid_argument("option declared without a name");
    return d;
}

namespace {

// "-d, --debug": short names first, then long ones, as declared otherwise.
std::string join_opts(std::vector<std::string> opts) {
    // Short names come first by fewer dashes: {"--debug", "-d"} gives "-d, --debug".
    std::stable_sort(opts.begin(), opts.end(), [](const std::string& a, const std::string& b) {
        return prefix_length(a) < prefix_length(b);
    });
    std::string out;
    for (const auto& opt : opts) {
        if (!out.empty()) out += ", ";
        out += opt;
    }
    return out;
}

}  // namespace

// The type defaults to STRING. Whether the parameter is required by default is decided by the
// subclass.
Parameter::Parameter(std::string name, std::vector<std::string> opts,
                     std::vector<std::string> secondary_opts, const ParameterSettings& settings,
                     bool required_by_default)
    : metavar_(settings.metavar),
      envvar_(settings.envvar),
      name_(std::move(name)),
      opts_(std::move(opts)),
      secondary_opts_(std::move(secondary_opts)),
      type_(settings.type ? settings.type : &STRING),
      required_(settings.required.value_or(required_by_default)),
      default_value_(settings.default_value),
      callback_(settings.callback),
      expose_value_(settings.expose_value),
      is_eager_(settings.is_eager) {}

std::optional<std::string> Parameter::envvar_name(const Context&) const {
    return envvar_;
}

Value Parameter::value_from_envvar(const Context& ctx) const {
    const auto name = envvar_name(ctx);
    if (!name) return {};
    // The lookup happens on each call, so the current environment is read at parse time.
    const char* text = std::getenv(name->c_str());
    // An empty variable counts as unset.
    if (!text || !*text) return {};
    return std::string(text);
}

void Parameter::handle_parse_result(Context& ctx, const ParsedValues& values) {
    Value raw;
    ParameterSource source = ParameterSource::CommandLine;
    // A name present in the parsed values wins, even over the environment.
    if (const auto it = values.find(name_); it != values.end()) {
        raw = it->second;
    } else {
        source = ParameterSource::Environment;
        raw = value_from_envvar(ctx);
        if (raw.is_null()) {
            source = ParameterSource::Default;
            raw = get_default();
        }
    }
    // The source is recorded before processing, so a `BadParameter` raised during conversion can
    // name the environment variable through `param_hint`.
    ctx.set_parameter_source(name_, source);
    Value value;
    try {
        value = process_value(ctx, raw);
    } catch (...) {
        // Under resilient parsing any exception is swallowed. The value stays null and is still
        // stored if exposed.
        if (!ctx.resilient_parsing) throw;
    }
    if (expose_value_) ctx.params.set(name_, std::move(value));
}

Value Parameter::type_cast_value(const Context& ctx, const Value& raw) const {
    // A missing value of a multiple parameter becomes an empty list, which the required check
    // treats as missing.
    if (raw.is_null()) return multiple() ? Value(List{}) : Value();
    if (!multiple()) return type_->convert(raw, *this, &ctx);
    List converted;
    if (raw.is_list()) {
        for (const Value& item : raw.as_list())
            converted.push_back(type_->convert(item, *this, &ctx));
    } else {
        // A single non-list value of a multiple parameter becomes a one-item list.
        converted.push_back(type_->convert(raw, *this, &ctx));
    }
    return converted;
}

Value Parameter::process_value(Context& ctx, const Value& raw) const {
    Value value = type_cast_value(ctx, raw);
    // The required check runs after conversion and before the callback, and the callback's result
    // replaces the value.
    if (required_ && value_is_missing(value)) throw MissingParameter(&ctx, *this);
    if (callback_) value = callback_(ctx, *this, value);
    return value;
}

Option::Option(const std::vector<std::string>& decls, const OptionSettings& settings)
    : Option(parse_decls(decls), settings) {}

// Declaring secondary names makes the option a flag even without `is_flag`. Options are not
// required by default.
Option::Option(Declarations d, const OptionSettings& settings)
    : Parameter(std::move(d.name), std::move(d.opts), std::move(d.secondary_opts), settings, false),
      help_(settings.help),
      is_flag_(settings.is_flag || !secondary_opts().empty()),
      multiple_(settings.multiple),
      hidden_(settings.hidden),
      allow_from_autoenv_(settings.allow_from_autoenv) {
    // Flags get the BOOL type only when no type was given.
    if (is_flag_ && !settings.type) set_type(BOOL);
}

Value Option::get_default() const {
    Value value = Parameter::get_default();
    // A flag without a default defaults to false, so an unrequired flag always ends up with a
    // value.
    if (value.is_null() && is_flag_) return false;
    return value;
}

// An explicit variable name wins. Otherwise prefix "VALDEX_EXTRACT" and name "dry_run" give
// "VALDEX_EXTRACT_DRY_RUN".
std::optional<std::string> Option::envvar_name(const Context& ctx) const {
    if (envvar_) return envvar_;
    if (allow_from_autoenv_ && ctx.auto_envvar_prefix)
        return *ctx.auto_envvar_prefix + "_" + upper(name());
    return std::nullopt;
}

Value Option::value_from_envvar(const Context& ctx) const {
    Value value = Parameter::value_from_envvar(ctx);
    // Only multiple options split the variable. "a b  c" gives three items, and blanks alone give
    // null, so the default is used.
    if (value.is_null() || !multiple_) return value;
    // Several values in one variable are separated by blanks.
    List items;
    const std::string& text = value.as_text();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) items.push_back(text.substr(start, i - start));
    }
    return items.empty() ? Value() : Value(std::move(items));
}

std::string Option::make_metavar() const {
    // An explicit metavar wins, then the type's metavar, then the type's name in upper case.
    if (metavar_) return *metavar_;
    const std::string from_type = type().metavar();
    return from_type.empty() ? upper(type().name()) : from_type;
}

// Only the primary names appear, as "'-d' / '--debug'".
std::string Option::error_hint() const {
    std::string out;
    for (const auto& opt : opts()) {
        if (!out.empty()) out += " / ";
        out += "'" + opt + "'";
    }
    return out;
}

std::optional<HelpRecord> Option::get_help_record(const Context&) const {
    if (hidden_) return std::nullopt;
    // Flags show no metavar, so a flag shows as "--shout / --no-shout".
    const auto names = [&](const std::vector<std::string>& opts) {
        std::string text = join_opts(opts);
        if (!is_flag_) text += " " + make_metavar();
        return text;
    };
    std::string first = names(opts());
    if (!secondary_opts().empty()) first += " / " + names(secondary_opts());
    std::string text = help_.value_or("");
    // Two spaces separate the help text from the "[required]" marker.
    if (required()) text += text.empty() ? "[required]" : "  [required]";
    return HelpRecord{first, text};
}

Argument::Argument(const std::string& name, const ArgumentSettings& settings)
    : Parameter(name, {}, {}, settings, settings.default_value.is_null()) {
    if (name.empty() || name[0] == '-')
        throw std::invalid_argument("malformed argument name '" + name + "'");
}

std::string Argument::make_metavar() const {
    std::string metavar = metavar_ ? *metavar_ : type().metavar();
    if (metavar.empty()) metavar = upper(name());
    // An optional argument's metavar is bracketed, as "[DEST]".
    return required() ? metavar : "[" + metavar + "]";
}

std::vector<std::string> Argument::get_usage_pieces(const Context&) const {
    return {make_metavar()};
}

std::string Argument::error_hint() const {
    return "'" + make_metavar() + "'";
}

}  // namespace brix::cmdline::parser
