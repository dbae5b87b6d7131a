#include "brix/runmode/debug_ctx.h"

namespace brix {

constinit DebugCtx debug_ctx;

}  // namespace brix
