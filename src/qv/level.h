// Interim per-thread counter until the logging module's Level is available.
#pragma once

#include <optional>
#include <stdexcept>

#include "brix/errors/error.h"

namespace qv {

// Holds no value until its first use: +=, the int conversion and ensure_initialized start it at 0.
// set() is allowed only before that, and -= throws while nothing has started it.
class Level {
  public:
    void ensure_initialized() {
        if (!value_) value_ = 0;
    }
    Level& operator+=(int amount) {
        ensure_initialized();
        *value_ += amount;
        return *this;
    }
    Level& operator-=(int amount) {
        if (!value_) throw brix::AssertionError("level lowered before it was set");
        *value_ -= amount;
        return *this;
    }
    explicit operator int() {
        ensure_initialized();
        return *value_;
    }
    void set(int value) {
        if (value_) throw brix::AssertionError("level set after its first use");
        value_ = value;
    }

  private:
    std::optional<int> value_;
};

}  // namespace qv
