/*
 * Builds and unpacks argument lists whose items are either plain values or StyledArg. The raw
 * value stays apart from what is shown. Every shown form goes through hide_confidential before a
 * style is applied, so a style wraps text that is already hidden; raw_args skips both steps.
 */
#include "qv/styled_arg.h"

#include "brix/value/hide_confidential.h"

namespace qv {
namespace {

CmdlineArg style_arg(const CmdlineArg& arg, const Style& style) {
    // With an empty style the argument comes back unchanged, and a plain value stays plain.
    if (!style) return arg;
    // An earlier style is replaced, not nested: the new StyledArg is built from the raw value.
    if (const auto* styled = std::get_if<StyledArg>(&arg)) return StyledArg(styled->raw(), style);
    return StyledArg(std::get<brix::Value>(arg), style);
}

}  // namespace

brix::Value StyledArg::styled() const {
    brix::Value hidden = brix::hide_confidential(raw_);
    if (!style_) return hidden;
    // Applying a style turns the result into a text value.
    return style_(hidden.str());
}

std::string StyledArg::str() const {
    return styled().str();
}

CmdlineArgs style_args(const CmdlineArgs& args, const Style& style) {
    CmdlineArgs out;
    out.reserve(args.size());
    for (const CmdlineArg& arg : args) out.push_back(style_arg(arg, style));
    return out;
}

CmdlineArgs style_scm_args(const CmdlineArgs& args) {
    return style_args(args, scm_style);
}

std::vector<brix::Value> raw_args(const CmdlineArgs& args) {
    std::vector<brix::Value> out;
    out.reserve(args.size());
    for (const CmdlineArg& arg : args) {
        const auto* styled = std::get_if<StyledArg>(&arg);
        out.push_back(styled ? styled->raw() : std::get<brix::Value>(arg));
    }
    return out;
}

std::vector<brix::Value> styled_args(const CmdlineArgs& args) {
    std::vector<brix::Value> out;
    out.reserve(args.size());
    for (const CmdlineArg& arg : args) {
        const auto* styled = std::get_if<StyledArg>(&arg);
        out.push_back(styled ? styled->styled()
                             : brix::hide_confidential(std::get<brix::Value>(arg)));
    }
    return out;
}

}  // namespace qv
