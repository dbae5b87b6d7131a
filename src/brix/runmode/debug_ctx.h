// The run-mode switches of one run, filled while the command line is parsed
// and only read afterwards.
#pragma once

namespace brix {

struct DebugCtx {
    bool debug = false;                 // show stacks and detailed log records
    bool verbose = false;               // log at INFO on the console
    bool quiet = false;                 // no echo output, command lines or progress bars
    bool debug_logging_config = false;  // debug the logging configuration itself
};

// The one process-wide record.
extern DebugCtx debug_ctx;

// For tests only: all switches off again.
inline void reset_debug_ctx_for_tests() {
    debug_ctx = DebugCtx{};
}

}  // namespace brix
