// The run-mode switches of one run, filled while the command line is parsed
// and only read afterwards.
#pragma once

namespace brix {

// Four switches, each false at start, each written through its setter and
// read through its getter or the read-only accessor of the same name. The
// process has one record, `debug_ctx`, which is never copied or replaced.
class DebugCtx {
  public:
    constexpr DebugCtx() = default;
    DebugCtx(const DebugCtx&) = delete;
    DebugCtx& operator=(const DebugCtx&) = delete;

    // Show stacks and detailed log records.
    void set_debug(bool on) { debug_ = on; }
    bool get_debug() const { return debug_; }
    bool debug() const { return debug_; }

    // Log at INFO on the console.
    void set_verbose(bool on) { verbose_ = on; }
    bool get_verbose() const { return verbose_; }
    bool verbose() const { return verbose_; }

    // No echo output, command lines or progress bars.
    void set_quiet(bool on) { quiet_ = on; }
    bool get_quiet() const { return quiet_; }
    bool quiet() const { return quiet_; }

    // Debug the logging configuration itself.
    void set_debug_logging_config(bool on) { debug_logging_config_ = on; }
    bool get_debug_logging_config() const { return debug_logging_config_; }
    bool debug_logging_config() const { return debug_logging_config_; }

  private:
    bool debug_ = false;
    bool verbose_ = false;
    bool quiet_ = false;
    bool debug_logging_config_ = false;
};

// The one process-wide record.
extern DebugCtx debug_ctx;

// For tests only: all switches off again.
inline void reset_debug_ctx_for_tests() {
    debug_ctx.set_debug(false);
    debug_ctx.set_verbose(false);
    debug_ctx.set_quiet(false);
    debug_ctx.set_debug_logging_config(false);
}

}  // namespace brix
