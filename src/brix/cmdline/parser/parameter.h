// Parameters of a command: options (named, with values or as flags) and
// positional arguments. Each takes its value from the command line, else from
// the environment, else from its default; converts and checks it; runs its
// callback; and hands it to the command function unless told not to.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brix/cmdline/parser/types.h"
#include "brix/value/value.h"

namespace brix::cmdline::parser {

class Context;
class Parameter;

// Where a parameter's value came from.
enum class ParameterSource { CommandLine, Environment, Default };

// Called with the converted value; its result becomes the value.
using ParamCallback = std::function<Value(Context&, const Parameter&, const Value&)>;

// Raw values by parameter name, as found on the command line.
using ParsedValues = std::map<std::string, Value>;

// One help line: names column and help column.
using HelpRecord = std::pair<std::string, std::string>;

// Settings that options and arguments share.
struct ParameterSettings {
    const ParamType* type = nullptr;  // default: text; boolean for flags
    std::optional<bool> required;     // default: options no, arguments yes unless a default is set
    Value default_value;              // null: no default
    ParamCallback callback;           // runs after conversion, also for defaults
    bool expose_value = true;         // whether the command function receives the value
    bool is_eager = false;            // processed before all others
    std::optional<std::string> envvar;   // variable read when the command line has no value
    std::optional<std::string> metavar;  // shown for the value in usage and help
};

struct OptionSettings : ParameterSettings {
    std::optional<std::string> help;  // text of the help column
    bool is_flag = false;             // takes no value; implied by an on/off pair
    bool multiple = false;            // may be given more than once; the value is a list
    bool hidden = false;              // not listed in help
    bool allow_from_autoenv = true;   // read PREFIX_NAME when the context has a prefix
};

using ArgumentSettings = ParameterSettings;

class Parameter {
  public:
    virtual ~Parameter() = default;

    // The name the command function knows the value by ("log_file", "dest_dir").
    const std::string& name() const { return name_; }
    // Names that set the value ("-d", "--debug"); empty for arguments.
    const std::vector<std::string>& opts() const { return opts_; }
    // Names that set a flag off ("--no-debug").
    const std::vector<std::string>& secondary_opts() const { return secondary_opts_; }
    const ParamType& type() const { return *type_; }
    bool required() const { return required_; }
    bool expose_value() const { return expose_value_; }
    bool is_eager() const { return is_eager_; }
    virtual bool multiple() const { return false; }
    virtual bool is_flag() const { return false; }

    // The help line, or nothing for parameters that help does not list.
    virtual std::optional<HelpRecord> get_help_record(const Context& ctx) const = 0;
    // What the parameter adds to the usage line.
    virtual std::vector<std::string> get_usage_pieces(const Context&) const { return {}; }
    // The meta-variable for its value in usage and help.
    virtual std::string make_metavar() const = 0;
    // The parameter as messages name it: "'DEST_DIR'", "'-d' / '--debug'".
    virtual std::string error_hint() const = 0;
    // "option" or "argument", for messages.
    virtual const char* kind_name() const = 0;
    // The environment variable consulted in `ctx`, if any.
    virtual std::optional<std::string> envvar_name(const Context& ctx) const;

    // Takes this parameter's value from `values`, the environment or its
    // default, processes it and stores it in the context (when exposed).
    virtual void handle_parse_result(Context& ctx, const ParsedValues& values);

  protected:
    Parameter(std::string name, std::vector<std::string> opts,
              std::vector<std::string> secondary_opts, const ParameterSettings& settings,
              bool required_by_default);

    // The default value, before conversion.
    virtual Value get_default() const { return default_value_; }
    // The raw value of the environment, or null.
    virtual Value value_from_envvar(const Context& ctx) const;

    void set_type(const ParamType& type) { type_ = &type; }

    std::optional<std::string> metavar_;
    std::optional<std::string> envvar_;

  private:
    // Conversion, the required check and the callback.
    Value process_value(Context& ctx, const Value& raw) const;
    Value type_cast_value(const Context& ctx, const Value& raw) const;

    std::string name_;
    std::vector<std::string> opts_;
    std::vector<std::string> secondary_opts_;
    const ParamType* type_;
    bool required_;
    Value default_value_;
    ParamCallback callback_;
    bool expose_value_;
    bool is_eager_;
};

using ParameterPtr = std::shared_ptr<Parameter>;

class Option : public Parameter {
  public:
    // `decls`: names such as "-d", "--debug", on/off pairs "--debug/--no-debug",
    // and optionally the parameter name alone (no leading dash). Without
    // that, the name comes from the longest option name ("--log-file" gives
    // "log_file"). Throws std::invalid_argument on malformed declarations.
    Option(const std::vector<std::string>& decls, const OptionSettings& settings = {});

    bool multiple() const override { return multiple_; }
    bool is_flag() const override { return is_flag_; }
    bool hidden() const { return hidden_; }
    const std::optional<std::string>& help() const { return help_; }
    void set_help(std::optional<std::string> help) { help_ = std::move(help); }

    std::optional<HelpRecord> get_help_record(const Context& ctx) const override;
    std::string make_metavar() const override;
    std::string error_hint() const override;
    const char* kind_name() const override { return "option"; }
    std::optional<std::string> envvar_name(const Context& ctx) const override;

  protected:
    Value get_default() const override;
    Value value_from_envvar(const Context& ctx) const override;

  private:
    struct Declarations {
        std::string name;
        std::vector<std::string> opts;
        std::vector<std::string> secondary_opts;
    };
    static Declarations parse_decls(const std::vector<std::string>& decls);
    Option(Declarations d, const OptionSettings& settings);

    std::optional<std::string> help_;
    bool is_flag_;
    bool multiple_;
    bool hidden_;
    bool allow_from_autoenv_;
};

class Argument : public Parameter {
  public:
    // `name`: the parameter name; its upper-case form is the meta-variable.
    explicit Argument(const std::string& name, const ArgumentSettings& settings = {});

    std::optional<HelpRecord> get_help_record(const Context&) const override {
        return std::nullopt;
    }
    std::vector<std::string> get_usage_pieces(const Context& ctx) const override;
    std::string make_metavar() const override;
    std::string error_hint() const override;
    const char* kind_name() const override { return "argument"; }
};

}  // namespace brix::cmdline::parser
