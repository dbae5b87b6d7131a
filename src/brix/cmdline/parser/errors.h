// Errors of the command-line parser. Each knows how to show itself: the usage
// line of the command it belongs to, a hint to its help option, an empty line
// and "Error: " with the message. They end the run with status 2.
#pragma once

#include <string>

#include "brix/errors/parsing_error.h"

namespace brix::cmdline::parser {

class Context;
class Parameter;

// A command line that does not fit the command.
class UsageError : public brix::ParsingError {
  public:
    // `ctx` gives the usage line and the help hint; it is read here, at once,
    // because the context is gone by the time the error is shown.
    explicit UsageError(std::string message, const Context* ctx = nullptr);
    // Usage line, hint, empty line, "Error: " + message (only the last part
    // without a context).
    std::string render() const override;
    std::string type_name() const override { return "UsageError"; }

  private:
    std::string usage_;
    std::string hint_;
};

// A value that its parameter does not accept (given, from the environment or
// a default): "Invalid value for 'NAME': reason".
class BadParameter : public UsageError {
  public:
    BadParameter(const std::string& reason, const Context* ctx, const Parameter* param);
    std::string type_name() const override { return "BadParameter"; }
};

// A required parameter without a value: "Missing argument 'NAME'.".
class MissingParameter : public UsageError {
  public:
    MissingParameter(const Context* ctx, const Parameter& param);
    std::string type_name() const override { return "MissingParameter"; }
};

// An option the command does not declare: "No such option: --name".
class NoSuchOption : public UsageError {
  public:
    NoSuchOption(const std::string& option, const Context* ctx);
    std::string type_name() const override { return "NoSuchOption"; }
};

// The context's exit operation: unwinds to the command's `main`, which turns
// it into its result (status 0 for help) without running anything else.
class Exit : public std::exception {
  public:
    explicit Exit(int code) : code_(code) {}
    int code() const { return code_; }
    const char* what() const noexcept override { return "exit"; }

  private:
    int code_;
};

// How a parameter is named in messages: "'DEST_DIR'" or "'-d' / '--debug'",
// with " (from environment variable NAME)" when its value came from there.
std::string param_hint(const Parameter& param, const Context* ctx);

}  // namespace brix::cmdline::parser
