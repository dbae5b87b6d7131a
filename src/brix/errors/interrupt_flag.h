// The Ctrl+C flag shared by the portable part of the interrupt module and its
// platform handler (not part of the module's contract).
#pragma once

#include <atomic>

namespace brix::detail {

extern std::atomic<bool> g_interrupted;

}  // namespace brix::detail
