// The loggers modules log through:
//
//   static const auto log = brix::logging::get_logger("valdex.extract");
//   log.info("Extracting %s to %s", name, path);          // formatted only when emitted
//   log.error(LogOptions{.exc_info = error}, "Failed: %s", what);
//   log.exception("Extraction failed");                   // adds the current exception
//   log.debug([&](auto& emit) { emit("Final logging configuration:\n%s", text()); });
//
// Arguments are anything convertible to brix::Value; they are converted only
// when the level is enabled, so a disabled call formats and allocates nothing.
// Every call records the source location of the code that made it, also for
// callable messages (the location of the call that passed the callable).
#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <source_location>
#include <string_view>

#include "brix/logging/levels.h"
#include "brix/logging/logger.h"
#include "brix/value/value.h"

namespace brix::logging {

// Anything a log call accepts as a format argument.
template <typename T>
concept LogArgument = std::convertible_to<const T&, brix::Value>;

// A format string together with the place of the code that logs it: the
// implicit conversion at the call site captures the caller's location.
struct Msg {
    template <typename Text>
    requires std::convertible_to<const Text&, std::string_view> Msg(
        const Text& text, std::source_location location = std::source_location::current())
        : text(text), location(location) {}

    std::string_view text;
    std::source_location location;
};

// The log function handed to a callable message: logs a format string and
// its arguments at the level, options and location of the adapter call.
class Emit {
  public:
    Emit(Logger& logger, int level, const LogOptions& options, const std::source_location& location)
        : logger_(logger), level_(level), options_(options), location_(location) {}

    template <LogArgument... Args>
    void operator()(std::string_view format, const Args&... args) const {
        logger_.log(level_, format, brix::List{brix::Value(args)...}, options_, location_);
    }

  private:
    Logger& logger_;
    int level_;
    const LogOptions& options_;
    std::source_location location_;
};

// A message made by a callable that receives the log function; it runs only
// when the level is enabled.
template <typename F>
concept MessageFunction = std::invocable<F&, Emit&>;

// A thin, stateless handle on a Logger that adds callable messages. Cheap to
// copy and safe to share between threads.
class CallableMsgLoggerAdapter {
  public:
    explicit CallableMsgLoggerAdapter(Logger& logger) : logger_(&logger) {}

    Logger& logger() const { return *logger_; }
    const std::string& name() const { return logger_->name(); }
    bool is_enabled_for(int level) const { return logger_->is_enabled_for(level); }
    // An adapter over the child logger "<name>.<suffix>".
    CallableMsgLoggerAdapter get_child(std::string_view suffix) const {
        return CallableMsgLoggerAdapter(logger_->get_child(suffix));
    }

    // Logs `msg` with `args` at `level`, with options or with a callable message.
    template <LogArgument... Args>
    void log(int level, Msg msg, const Args&... args) const {
        if (is_enabled_for(level)) emit_text(level, LogOptions{}, msg, args...);
    }
    template <LogArgument... Args>
    void log(int level, const LogOptions& options, Msg msg, const Args&... args) const {
        if (is_enabled_for(level)) emit_text(level, options, msg, args...);
    }
    template <MessageFunction F>
    void log(int level, F&& message, const LogOptions& options = {},
             std::source_location location = std::source_location::current()) const {
        if (!is_enabled_for(level)) return;
        Emit emit(*logger_, level, options, location);
        std::invoke(message, emit);
    }

    // Level shortcuts, each in the three forms of `log`.
    template <LogArgument... A>
    void debug(Msg m, const A&... a) const {
        log(DEBUG, m, a...);
    }
    template <LogArgument... A>
    void debug(const LogOptions& o, Msg m, const A&... a) const {
        log(DEBUG, o, m, a...);
    }
    template <MessageFunction F>
    void debug(F&& f, const LogOptions& o = {},
               std::source_location l = std::source_location::current()) const {
        log(DEBUG, f, o, l);
    }
    template <LogArgument... A>
    void info(Msg m, const A&... a) const {
        log(INFO, m, a...);
    }
    template <LogArgument... A>
    void info(const LogOptions& o, Msg m, const A&... a) const {
        log(INFO, o, m, a...);
    }
    template <MessageFunction F>
    void info(F&& f, const LogOptions& o = {},
              std::source_location l = std::source_location::current()) const {
        log(INFO, f, o, l);
    }
    template <LogArgument... A>
    void warning(Msg m, const A&... a) const {
        log(WARNING, m, a...);
    }
    template <LogArgument... A>
    void warning(const LogOptions& o, Msg m, const A&... a) const {
        log(WARNING, o, m, a...);
    }
    template <MessageFunction F>
    void warning(F&& f, const LogOptions& o = {},
                 std::source_location l = std::source_location::current()) const {
        log(WARNING, f, o, l);
    }
    template <LogArgument... A>
    void error(Msg m, const A&... a) const {
        log(ERROR, m, a...);
    }
    template <LogArgument... A>
    void error(const LogOptions& o, Msg m, const A&... a) const {
        log(ERROR, o, m, a...);
    }
    template <MessageFunction F>
    void error(F&& f, const LogOptions& o = {},
               std::source_location l = std::source_location::current()) const {
        log(ERROR, f, o, l);
    }
    template <LogArgument... A>
    void critical(Msg m, const A&... a) const {
        log(CRITICAL, m, a...);
    }
    template <LogArgument... A>
    void critical(const LogOptions& o, Msg m, const A&... a) const {
        log(CRITICAL, o, m, a...);
    }
    template <MessageFunction F>
    void critical(F&& f, const LogOptions& o = {},
                  std::source_location l = std::source_location::current()) const {
        log(CRITICAL, f, o, l);
    }
    // ERROR with the exception being handled (std::current_exception()) attached.
    template <LogArgument... A>
    void exception(Msg m, const A&... a) const {
        if (is_enabled_for(ERROR))
            emit_text(ERROR, LogOptions{.exc_info = std::current_exception()}, m, a...);
    }

  private:
    template <LogArgument... Args>
    void emit_text(int level, const LogOptions& options, Msg msg, const Args&... args) const {
        logger_->log(level, msg.text, brix::List{brix::Value(args)...}, options, msg.location);
    }

    Logger* logger_;
};

// An adapter over the logger of `name` (dotted; "" is the root).
inline CallableMsgLoggerAdapter get_logger(std::string_view name) {
    return CallableMsgLoggerAdapter(plain_logger(name));
}

}  // namespace brix::logging
