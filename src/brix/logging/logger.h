// Named loggers in a dotted hierarchy below one root logger. A record goes
// to the handlers of its logger and, while `propagate` is set, of each
// ancestor. A logger without its own level takes its nearest ancestor's.
// Loggers live until the process ends; references to them stay valid.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "brix/logging/filter.h"
#include "brix/logging/handler.h"
#include "brix/logging/levels.h"
#include "brix/logging/record.h"
#include "brix/value/value.h"

namespace brix::logging {

// What a log call may add to its record besides the message.
struct LogOptions {
    std::exception_ptr exc_info = nullptr;  // an error; its causes and stack follow the message
    bool stack_info = false;                // append the stack of the logging code
    brix::Map extra = {};                   // named record fields (not the standard ones)
};

class Logger : public Filterer {
  public:
    Logger(std::string name, int level) : name_(std::move(name)), level_(level) {}
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const std::string& name() const { return name_; }
    // The logger's own level; NOTSET defers to the parent.
    int level() const { return level_; }
    void set_level(int level) { level_ = level; }
    // The first level other than NOTSET on the way to the root.
    int effective_level() const;
    // Whether a record of `level` would be made; cheap, allocates nothing.
    bool is_enabled_for(int level) const;
    // The nearest existing ancestor; nullptr for the root.
    Logger* parent() const { return parent_; }
    bool propagate() const { return propagate_; }
    void set_propagate(bool propagate) { propagate_ = propagate; }
    // A disabled logger makes no records at all.
    bool disabled() const { return disabled_; }
    void set_disabled(bool disabled) { disabled_ = disabled; }

    void add_handler(std::shared_ptr<Handler> handler);
    void remove_handler(const std::shared_ptr<Handler>& handler);
    void clear_handlers();
    std::vector<std::shared_ptr<Handler>> handlers() const;

    // Makes a record of `msg` and `args` and handles it, when enabled for `level`.
    void log(int level, std::string_view msg, brix::List args = {}, const LogOptions& options = {},
             const std::source_location& location = std::source_location::current());
    // Runs the logger's filters, then passes the record to the handlers of
    // this logger and its ancestors; records that reach no handler at all go
    // to a last-resort handler (WARNING and above, message only, standard error).
    void handle(LogRecord& record);
    // The logger named by this one's name, a dot and `suffix`.
    Logger& get_child(std::string_view suffix) const;

  private:
    friend class LoggerRegistry;
    std::string name_;
    std::atomic<int> level_;
    std::atomic<Logger*> parent_{nullptr};
    std::atomic<bool> propagate_{true};
    std::atomic<bool> disabled_{false};
    mutable std::mutex handlers_mutex_;
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// The logger of `name` (dotted), made on first use; "" is the root.
Logger& plain_logger(std::string_view name);
// The root logger (name "root", level WARNING at start).
Logger& root_logger();
// Every logger made so far except the root, sorted by name.
std::vector<Logger*> existing_loggers();
// Flushes and closes the handlers of every logger, as a run ends: what a
// handler still holds (the compressed log's last records) is written while
// the error-report stream can still say that it could not be, which it
// cannot once the process is ending. A later record reopens its file.
void shutdown();
// For tests: every logger back to its start state (no handlers or filters,
// level NOTSET, the root at WARNING, propagating, enabled).
void reset_loggers_for_tests();

}  // namespace brix::logging
