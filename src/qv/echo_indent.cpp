/*
 * Keeps the echo indentation. The level is a per-thread counter made on first use, while the
 * indent string and the on flag are shared by all threads. The indent string is guarded by a mutex
 * and the flag is atomic. str() repeats the indent string once per level to build the prefix that
 * echo puts before each line.
 */
#include "qv/echo_indent.h"

#include "brix/errors/error.h"

namespace qv {

EchoIndent echo_indent;

void EchoIndent::enter() {
    level() += 1;
}

void EchoIndent::leave() {
    brix::logging::Level& counter = level();
    // The level never goes below zero; an unmatched leave is refused instead.
    if (counter.value() <= 0) {
        throw brix::AssertionError("echo indentation left more often than it was entered");
    }
    counter -= 1;
}

brix::logging::Level& EchoIndent::level() {
    // Each thread starts its own counter on first use.
    thread_local brix::logging::Level thread_level;
    return thread_level;
}

std::string EchoIndent::indent() const {
    std::lock_guard lock(indent_mutex_);
    return indent_;
}

int EchoIndent::operator()() {
    return level().value();
}

int EchoIndent::operator()(std::optional<int> value, std::optional<std::string> indent) {
    if (indent) {
        std::lock_guard lock(indent_mutex_);
        indent_ = std::move(*indent);
    }
    if (value) level().set(*value);
    return level().value();
}

std::string EchoIndent::str() {
    // The string is copied once under the lock, so the loop below does not lock again.
    std::string unit = indent();
    std::string text;
    // At level 2 with the default "    " this gives 8 blanks; level 0 gives "".
    for (int i = level().value(); i > 0; --i) text += unit;
    return text;
}

std::string EchoIndent::repr() {
    return "EchoIndent of " + std::to_string(level().value()) + " * " + brix::quote_text(indent());
}

}  // namespace qv
