#include "brix/runmode/debug_ctx.h"

namespace brix {

DebugCtx debug_ctx;

}  // namespace brix
