// A command function on its way to becoming a command: the options declared
// on it so far and the error wrapper that its group applies to each command
// registered on it. The functions that add options and wrappers take one and
// return the next.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "brix/cmdline/parser/command.h"

namespace brix::cmdline {

using parser::Callback;
using parser::Context;
using parser::ParameterPtr;

// Turns a command function into a wrapped one.
using CallbackWrapper = std::function<Callback(Callback)>;

struct DecoratedFunction {
    Callback callback;
    // In help order: the outermost declaration first.
    std::vector<ParameterPtr> params;
    // The command error wrapper attached by error handling; empty: none.
    CallbackWrapper command_error_wrapper;

    // Whether a parameter of that name is declared already.
    bool declares(std::string_view name) const {
        return std::any_of(params.begin(), params.end(),
                           [&](const ParameterPtr& p) { return p->name() == name; });
    }
    // Declares `param` outside all earlier declarations (first in help).
    void declare(ParameterPtr param) { params.insert(params.begin(), std::move(param)); }
};

}  // namespace brix::cmdline
