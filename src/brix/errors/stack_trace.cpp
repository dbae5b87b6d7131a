/*
 * Renders a captured trace as text, one line per return address, through the platform's
 * describe_frame.
 */
#include "brix/errors/stack_trace.h"

#include <cstdio>

#include "brix/errors/stack_frame.h"

namespace brix {

std::string detail::module_offset(std::uintptr_t offset, const std::string& module) {
    char text[32];
    std::snprintf(text, sizeof text, "+0x%zx", static_cast<std::size_t>(offset));
    return std::string(" (") + text + " in " + module + ")";
}

std::string StackTrace::to_string() const {
    std::string out;
    // Frames are stored innermost first, so walking backwards prints the outermost call first.
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        out += "  at ";
        out += detail::describe_frame(*it);
        out += '\n';
    }
    return out;
}

}  // namespace brix
