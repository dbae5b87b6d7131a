// Arguments of echoed command lines: plain values, or values with a style of
// their own. Whatever is shown of them passes through hide_confidential first.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "brix/value/value.h"
#include "qv/echo.h"

namespace qv {

// An argument with the style it is shown in (an empty Style: none).
class StyledArg {
  public:
    explicit StyledArg(brix::Value raw, Style style = {})
        : raw_(std::move(raw)), style_(std::move(style)) {}

    // The argument as passed.
    const brix::Value& raw() const { return raw_; }
    const Style& style() const { return style_; }
    // What is shown: the raw value with confidential parts hidden, then
    // styled (a text) when there is a style.
    brix::Value styled() const;
    // The text form: the styled value's text.
    std::string str() const;
    // The debug form: the raw value's debug form (which masks secrets).
    std::string repr() const { return raw_.repr(); }

  private:
    brix::Value raw_;
    Style style_;
};

// One argument of a command line.
using CmdlineArg = std::variant<brix::Value, StyledArg>;
using CmdlineArgs = std::vector<CmdlineArg>;

// Every argument with `style`: a StyledArg of its raw value (an earlier style
// is dropped); with an empty style the arguments stay as they are.
CmdlineArgs style_args(const CmdlineArgs& args, const Style& style);
// style_args with scm_style.
CmdlineArgs style_scm_args(const CmdlineArgs& args);
// The raw values (plain arguments unchanged).
std::vector<brix::Value> raw_args(const CmdlineArgs& args);
// The styled values (a plain argument gives its hide_confidential value).
std::vector<brix::Value> styled_args(const CmdlineArgs& args);

}  // namespace qv
