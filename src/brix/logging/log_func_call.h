// Call logging: a wrapper that logs each call of a function at DEBUG as
// "calling NAME(**{'param': value, ...})" and then calls it.
//
//   auto extract = log_func_call(log, "extract", {"dest_dir", "force"},
//                                [](const fs::path& dest, bool force) { ... });
//   extract(dest, true);
//
// C++ has no parameter names at run time, so the wrapper is told them.
// Arguments are bound to the names in order; surplus ones are listed under
// "args"; arguments that are not brix::Value-convertible show their type.
// Confidential values are logged hidden. With DEBUG disabled, nothing is
// bound or formatted: the call costs one level check.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "brix/logging/adapter.h"
#include "brix/text/class_name.h"
#include "brix/value/value.h"

namespace brix::logging {

// Logs "calling " and the formatted call with its confidential values hidden.
void log_function_call(const CallableMsgLoggerAdapter& log, std::string_view name,
                       const brix::Map& arguments, const std::source_location& location);

// A function wrapped by log_func_call; called like the function it wraps.
template <typename F>
class LoggedFunction {
  public:
    LoggedFunction(CallableMsgLoggerAdapter log, std::string name,
                   std::vector<std::string> parameter_names, F function,
                   std::source_location location)
        : log_(log),
          name_(std::move(name)),
          parameter_names_(std::move(parameter_names)),
          function_(std::move(function)),
          location_(location) {}

    // Logs the call when DEBUG is enabled, then calls the function with the
    // arguments as they came; its result and errors pass through untouched.
    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const {
        if (log_.is_enabled_for(DEBUG)) log_function_call(log_, name_, bind(args...), location_);
        return std::invoke(function_, std::forward<Args>(args)...);
    }

    const std::string& name() const { return name_; }

  private:
    template <typename T>
    static brix::Value logged_value(const T& value) {
        if constexpr (std::is_convertible_v<const T&, brix::Value>) {
            return brix::Value(value);
        } else {
            return brix::Value("<" + brix::text::class_name<T>() + ">");
        }
    }

    template <typename... Args>
    brix::Map bind(const Args&... args) const {
        brix::Map bound;
        brix::List surplus;
        std::size_t index = 0;
        [[maybe_unused]] auto add = [&](brix::Value value) {
            if (index < parameter_names_.size()) {
                bound.set(parameter_names_[index], std::move(value));
            } else {
                surplus.push_back(std::move(value));
            }
            ++index;
        };
        (add(logged_value(args)), ...);
        if (!surplus.empty()) bound.set("args", std::move(surplus));
        return bound;
    }

    CallableMsgLoggerAdapter log_;
    std::string name_;
    std::vector<std::string> parameter_names_;
    mutable F function_;
    std::source_location location_;
};

// Wraps `function` so that each call is logged on `log` under `name`, with
// the arguments bound to `parameter_names`.
template <typename F>
LoggedFunction<std::decay_t<F>> log_func_call(
    CallableMsgLoggerAdapter log, std::string name, std::vector<std::string> parameter_names,
    F&& function, std::source_location location = std::source_location::current()) {
    return LoggedFunction<std::decay_t<F>>(log, std::move(name), std::move(parameter_names),
                                           std::forward<F>(function), location);
}

}  // namespace brix::logging
