/*
 * Keeps every named logger in a process-wide registry and routes records from a logger up through
 * its ancestors' handlers. The registry makes loggers on first request, links each to its nearest
 * existing ancestor, and relinks earlier descendants when an intermediate logger appears later.
 * Logger::log checks the level and builds a record, then handle runs this logger's filters and
 * walks the parent chain while propagate is set, falling back to a last-resort handler on standard
 * error. shutdown flushes and closes each distinct handler once.
 */
#include "brix/logging/logger.h"

#include <algorithm>
#include <map>

#include "brix/errors/stack_trace.h"

namespace brix::logging {

// The root is a member rather than an entry of loggers_, so all() never lists it.
class LoggerRegistry {
  public:
    static LoggerRegistry& instance() {
        static LoggerRegistry registry;
        return registry;
    }

    Logger& root() { return root_; }

    Logger& get(std::string_view name) {
        // Both "" and "root" give the root, so no ordinary logger can be named "root".
        if (name.empty() || name == "root") return root_;
        // The lock is held through creation, so two threads asking for the same new name get the
        // same logger.
        std::lock_guard lock(mutex_);
        if (auto it = loggers_.find(name); it != loggers_.end()) return *it->second;
        auto owned = std::make_unique<Logger>(std::string(name), NOTSET);
        Logger& made = *owned;
        made.parent_ = nearest_ancestor(name);
        // Children made earlier skipped this level of the hierarchy: adopt them.
        const std::string prefix = std::string(name) + ".";
        // The map is sorted, so all names starting with "name." follow lower_bound(prefix) in one
        // run. Example: "a.b.c" made while only "a" existed has parent "a"; making "a.b" moves it
        // under "a.b", but "a.b.c.d" keeps its parent "a.b.c", whose name is longer.
        for (auto it = loggers_.lower_bound(prefix);
             it != loggers_.end() && it->first.starts_with(prefix); ++it) {
            Logger* parent = it->second->parent_;
            if (parent == &root_ || parent->name().size() < name.size())
                it->second->parent_ = &made;
        }
        loggers_.emplace(std::string(name), std::move(owned));
        return made;
    }

    std::vector<Logger*> all() {
        std::lock_guard lock(mutex_);
        std::vector<Logger*> result;
        for (auto& [name, logger] : loggers_) result.push_back(logger.get());
        return result;
    }

  private:
    // Tries ever shorter prefixes: for "a.b.c" it looks up "a.b", then "a". A leading dot ends the
    // loop, because dot - 1 would wrap around.
    Logger* nearest_ancestor(std::string_view name) {
        for (auto dot = name.rfind('.'); dot != std::string_view::npos;
             dot = name.rfind('.', dot - 1)) {
            if (auto it = loggers_.find(name.substr(0, dot)); it != loggers_.end()) {
                return it->second.get();
            }
            if (dot == 0) break;
        }
        return &root_;
    }

    Logger root_{"root", WARNING};
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers_;
};

namespace {

// Writes records that found no handler to standard error, message only.
class LastResortHandler : public Handler {
  public:
    LastResortHandler() : Handler(WARNING) {}

  protected:
    // The stream is flushed after each line, so a record shows at once even if the run ends soon
    // after.
    void emit(LogRecord& record) override {
        std::string line = format(record) + "\n";
        std::ostream& out = error_report_stream();
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
    }
};

}  // namespace

// Example: "a.b" at NOTSET under "a" at INFO gives INFO; when every level up to the root is
// NOTSET, the result is NOTSET and every level passes.
int Logger::effective_level() const {
    for (const Logger* logger = this; logger; logger = logger->parent_) {
        if (const int level = logger->level_; level != NOTSET) return level;
    }
    return NOTSET;
}

bool Logger::is_enabled_for(int level) const {
    return !disabled_ && level >= effective_level();
}

void Logger::add_handler(std::shared_ptr<Handler> handler) {
    std::lock_guard lock(handlers_mutex_);
    // Duplicates are found by pointer, so adding the same handler twice keeps it once.
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) {
        handlers_.push_back(std::move(handler));
    }
}

void Logger::remove_handler(const std::shared_ptr<Handler>& handler) {
    std::lock_guard lock(handlers_mutex_);
    std::erase(handlers_, handler);
}

void Logger::clear_handlers() {
    std::lock_guard lock(handlers_mutex_);
    handlers_.clear();
}

// Returns a copy so that callers can run handlers without holding the lock while others add or
// remove handlers.
std::vector<std::shared_ptr<Handler>> Logger::handlers() const {
    std::lock_guard lock(handlers_mutex_);
    return handlers_;
}

void Logger::log(int level, std::string_view msg, brix::List args, const LogOptions& options,
                 const std::source_location& location) {
    // Returns before anything is allocated when the level is off.
    if (!is_enabled_for(level)) return;
    LogRecord record = make_record(name_, level, std::string(msg), std::move(args), location);
    record.exc_info = options.exc_info;
    if (options.stack_info) {
        record.stack_info =
            "Stack (most recent call last):\n" + brix::StackTrace::capture(1).to_string();
    }
    // Keys that are not text are stored under their str() form.
    for (const auto& [key, value] : options.extra) {
        record.set_field(key.is_text() ? key.as_text() : key.str(), value);
    }
    handle(record);
}

void Logger::handle(LogRecord& record) {
    // Only this logger's own filters run; ancestors' filters are not consulted as the record
    // propagates.
    if (disabled_ || !apply_filters(record)) return;
    bool found = false;
    for (const Logger* logger = this; logger;
         logger = logger->propagate_ ? logger->parent_.load() : nullptr) {
        for (const auto& handler : logger->handlers()) {
            // Set even when the handler's level turns the record away, so the last resort is used
            // only when no logger on the chain has any handler.
            found = true;
            if (record.levelno >= handler->level()) handler->handle(record);
        }
    }
    if (!found) {
        static LastResortHandler last_resort;
        if (record.levelno >= last_resort.level()) last_resort.handle(record);
    }
}

Logger& Logger::get_child(std::string_view suffix) const {
    // Children of the root are named without a "root." prefix.
    if (this == &root_logger()) return plain_logger(suffix);
    return plain_logger(name_ + "." + std::string(suffix));
}

Logger& plain_logger(std::string_view name) {
    return LoggerRegistry::instance().get(name);
}

Logger& root_logger() {
    return LoggerRegistry::instance().root();
}

std::vector<Logger*> existing_loggers() {
    return LoggerRegistry::instance().all();
}

void shutdown() {
    // Starts from the root's handlers because existing_loggers leaves the root out; duplicates by
    // pointer are dropped, so a shared handler is closed once.
    std::vector<std::shared_ptr<Handler>> handlers = root_logger().handlers();
    for (const Logger* logger : existing_loggers()) {
        for (auto& handler : logger->handlers()) {
            if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
                handlers.push_back(std::move(handler));
        }
    }
    for (const auto& handler : handlers) {
        // Each error is swallowed so that one failing handler does not keep the others from being
        // flushed and closed.
        try {
            handler->flush();
            handler->close();
        } catch (...) {
            // File handlers report their own trouble; nothing else is left
            // to tell as the run ends.
        }
    }
}

void reset_loggers_for_tests() {
    auto reset = [](Logger& logger, int level) {
        logger.clear_handlers();
        logger.clear_filters();
        logger.set_level(level);
        logger.set_propagate(true);
        logger.set_disabled(false);
    };
    // Loggers stay registered and keep their parents; only their settings go back to the start
    // values.
    reset(root_logger(), WARNING);
    for (Logger* logger : existing_loggers()) reset(*logger, NOTSET);
}

}  // namespace brix::logging
