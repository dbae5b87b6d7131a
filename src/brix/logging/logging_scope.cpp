/*
 * Keeps per-thread nesting counters: each LoggingScope finds its Level in a thread-local map keyed
 * by its record field. enter adds one after an optional debug message, leave checks the count is
 * positive and subtracts one, and Entered pairs the two around a block. Debug messages go to one
 * dedicated logger, and the shared logging_scope counts under the field "indent".
 */
#include "brix/logging/logging_scope.h"

#include <unordered_map>

#include "brix/errors/error.h"
#include "brix/logging/logger.h"

namespace brix::logging {
namespace {

// Loggers live until the process ends, so binding a static reference once keeps it valid.
Logger& scope_logger() {
    static Logger& logger = plain_logger("Brix.Logging.LoggingScope");
    return logger;
}

}  // namespace

void Level::ensure_initialized() {
    if (!counter_) counter_ = 0;
}

Level& Level::operator+=(int amount) {
    ensure_initialized();
    *counter_ += amount;
    return *this;
}

Level& Level::operator-=(int amount) {
    // Subtracting from an unset counter throws.
    if (!counter_) throw brix::AssertionError("cannot subtract from a counter that is not set");
    *counter_ -= amount;
    return *this;
}

int Level::value() {
    ensure_initialized();
    return *counter_;
}

void Level::set(int value) {
    // Any earlier value() or += sets the counter, so set only works before the counter's first use
    // on this thread.
    if (counter_) {
        throw brix::AssertionError("counter is already set to " + std::to_string(*counter_));
    }
    counter_ = value;
}

LoggingScope::LoggingScope(std::string record_field, brix::Value identifier)
    : record_field_(std::move(record_field)), identifier_(std::move(identifier)) {
    if (record_field_.empty())
        throw brix::AssertionError("a logging scope needs a record field name");
}

Level& LoggingScope::level() const {
    // One map per thread, so no lock is needed; operator[] adds an unset Level on first use, and
    // scopes with the same field share one counter.
    thread_local std::unordered_map<std::string, Level> counters;
    return counters[record_field_];
}

void LoggingScope::enter(std::source_location location) {
    Level& counter = level();
    // The "entered" record is logged before the increment, so it shows at the enclosing depth.
    if (scope_logger().is_enabled_for(DEBUG)) {
        scope_logger().log(DEBUG, "entered %s at %s: %d",
                           {identifier_, location.file_name(), static_cast<int>(location.line())},
                           {}, location);
    }
    counter += 1;
}

void LoggingScope::leave() {
    Level& counter = level();
    // value() turns an unset counter into 0, so leaving a scope never entered on this thread
    // throws instead of going negative.
    if (counter.value() <= 0) {
        throw brix::AssertionError("leaving logging scope " + identifier_.repr() +
                                   " that was not entered on this thread");
    }
    counter -= 1;
    // Logged after the decrement, so "left" also shows at the enclosing depth.
    if (scope_logger().is_enabled_for(DEBUG)) scope_logger().log(DEBUG, "left %s", {identifier_});
}

LoggingScope::Entered LoggingScope::scope(std::source_location location) {
    // If enter throws, no Entered is made, so leave is not called for it.
    enter(location);
    return Entered(*this);
}

LoggingScope logging_scope("indent", brix::Value("logging_scope"));

}  // namespace brix::logging
