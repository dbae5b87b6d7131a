// Parameter types: each converts a raw value (the text from the command line
// or the environment, or a default) into the value the command receives, and
// rejects what it cannot accept with a reason.
#pragma once

#include <string>
#include <vector>

#include "brix/value/value.h"

namespace brix::cmdline::parser {

class Context;
class Parameter;

class ParamType {
  public:
    virtual ~ParamType() = default;
    // Short name for messages and the default meta-variable ("text", "path").
    virtual std::string name() const = 0;
    // The converted value; throws BadParameter naming `param` on bad input.
    virtual Value convert(const Value& raw, const Parameter& param, const Context* ctx) const = 0;
    // The meta-variable shown in help, or empty to use the parameter's own.
    virtual std::string metavar() const { return {}; }
};

// Any text, taken as it is.
class StringType : public ParamType {
  public:
    std::string name() const override { return "text"; }
    Value convert(const Value& raw, const Parameter& param, const Context* ctx) const override;
};

// true for 1/true/t/yes/y/on, false for 0/false/f/no/n/off (any case).
class BoolType : public ParamType {
  public:
    std::string name() const override { return "boolean"; }
    Value convert(const Value& raw, const Parameter& param, const Context* ctx) const override;
};

// A whole number in decimal, blanks around it allowed.
class IntType : public ParamType {
  public:
    std::string name() const override { return "integer"; }
    Value convert(const Value& raw, const Parameter& param, const Context* ctx) const override;
};

// One of a fixed set of texts, compared exactly; shown as "[a|b]".
class ChoiceType : public ParamType {
  public:
    explicit ChoiceType(std::vector<std::string> choices) : choices_(std::move(choices)) {}
    std::string name() const override { return "choice"; }
    // The text itself; BadParameter "'x' is not one of 'a', 'b'." otherwise.
    Value convert(const Value& raw, const Parameter& param, const Context* ctx) const override;
    std::string metavar() const override;

  private:
    std::vector<std::string> choices_;
};

// A file-system path with optional checks of existence and kind.
class PathType : public ParamType {
  public:
    PathType(bool must_exist, bool file_okay, bool dir_okay)
        : must_exist_(must_exist), file_okay_(file_okay), dir_okay_(dir_okay) {}
    std::string name() const override { return "path"; }
    // A path value; an empty text is refused (it would silently mean the
    // current directory).
    Value convert(const Value& raw, const Parameter& param, const Context* ctx) const override;

  private:
    // "File", "Directory" or "Path", as messages call the expected kind.
    std::string kind_name() const;

    bool must_exist_;
    bool file_okay_;
    bool dir_okay_;
};

extern const StringType STRING;
extern const BoolType BOOL;
extern const IntType INT;

}  // namespace brix::cmdline::parser
