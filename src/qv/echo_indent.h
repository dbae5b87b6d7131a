// Echo indentation: a per-thread nesting level, shown as the indent string
// repeated once per level in front of every new echoed line.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "brix/logging/logging_scope.h"

namespace qv {

class EchoIndent {
  public:
    // Raises this thread's level by one.
    void enter();
    // Lowers this thread's level by one; brix::AssertionError at level 0.
    void leave();
    // This thread's level counter, made on its first use in the thread.
    brix::logging::Level& level();

    // Whether echoed lines are indented at all (shared by all threads).
    bool on() const { return on_.load(); }
    void set_on(bool on) { on_.store(on); }
    // The text repeated once per level (shared by all threads).
    std::string indent() const;

    // The level of this thread.
    int operator()();
    // Sets the indent string when `indent` is given, then this thread's level
    // when `value` is given (only before the level's first use in the thread);
    // returns the level.
    int operator()(std::optional<int> value, std::optional<std::string> indent = std::nullopt);

    // The indent string repeated by this thread's level.
    std::string str();
    // "EchoIndent of {level} * '{indent}'".
    std::string repr();
    // The `on` flag.
    explicit operator bool() const { return on(); }

  private:
    mutable std::mutex indent_mutex_;
    std::string indent_ = "    ";
    std::atomic<bool> on_{true};
};

// The one process-wide indentation.
extern EchoIndent echo_indent;

// Indents echo output by one more level while it lives, also when an error passes.
class [[nodiscard]] EchoIndentScope {
  public:
    EchoIndentScope() { echo_indent.enter(); }
    ~EchoIndentScope() { echo_indent.leave(); }
    EchoIndentScope(const EchoIndentScope&) = delete;
    EchoIndentScope& operator=(const EchoIndentScope&) = delete;
};

}  // namespace qv
