// Per-thread nesting counters for indented log output.
//
//   {
//       auto in_scope = brix::logging::logging_scope.scope();  // one level deeper
//       log.info("indented under the enclosing records");
//   }                                                        // back, also on errors
//
// Counters live per thread and per record field, so indentation on one
// thread never affects another and no lock is taken.
#pragma once

#include <optional>
#include <source_location>
#include <string>

#include "brix/value/value.h"

namespace brix::logging {

// A counter that starts unset. Misuse (subtracting from an unset counter,
// setting one that is set) throws brix::AssertionError.
class Level {
  public:
    // Sets the counter to 0 if it is unset.
    void ensure_initialized();
    // Initialises if needed, then adds.
    Level& operator+=(int amount);
    // Requires the counter to be set, then subtracts.
    Level& operator-=(int amount);
    // Initialises if needed, then returns the counter.
    int value();
    // Requires the counter to be unset, then sets it.
    void set(int value);
    // Whether the counter holds a value.
    bool is_set() const { return counter_.has_value(); }

  private:
    std::optional<int> counter_;
};

class LoggingScope {
  public:
    // Leaves the scope it was made by, also when an error passes.
    class [[nodiscard]] Entered {
      public:
        explicit Entered(LoggingScope& scope) : scope_(&scope) {}
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;
        ~Entered() { scope_->leave(); }
        LoggingScope& scope() const { return *scope_; }

      private:
        LoggingScope* scope_;
    };

    // `record_field` names the counter (scopes with the same field share
    // it); `identifier` is shown in the debug messages.
    LoggingScope(std::string record_field, brix::Value identifier);

    const std::string& record_field() const { return record_field_; }
    const brix::Value& identifier() const { return identifier_; }
    // The calling thread's counter for this scope's record field.
    Level& level() const;
    // One level deeper; logs "entered ..." at DEBUG first when enabled.
    void enter(std::source_location location = std::source_location::current());
    // One level back (the counter must be above 0), then logs "left ...".
    void leave();
    // Enters now and leaves when the result goes out of scope.
    Entered scope(std::source_location location = std::source_location::current());
    // Sets this thread's counter; only while it is unset (before any entry or read).
    void operator()(int value) { level().set(value); }
    // This thread's counter (0 when never used).
    int operator()() const { return level().value(); }

  private:
    std::string record_field_;
    brix::Value identifier_;
};

// The one process-wide scope (record field "indent") whose counter the
// indentation of console records follows.
extern LoggingScope logging_scope;

}  // namespace brix::logging
