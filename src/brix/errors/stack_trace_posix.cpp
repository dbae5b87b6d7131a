/*
 * Captures return addresses with backtrace and names each one through dladdr, demangling C++
 * symbols. The capture happens when an error is made; describe_frame runs only when the trace is
 * shown.
 */
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "brix/errors/stack_frame.h"
#include "brix/errors/stack_trace.h"

namespace brix {

StackTrace StackTrace::capture(int skip) {
    void* buffer[128];
    const int n = ::backtrace(buffer, 128);
    StackTrace trace;
    // Skip this function itself as well.
    for (int i = skip + 1; i < n; ++i) trace.frames_.push_back(buffer[i]);
    return trace;
}

std::string detail::describe_frame(void* address) {
    Dl_info info{};
    std::string text;
    if (::dladdr(address, &info) && info.dli_sname) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
        // A failed demangle (nonzero status, as for a name that is not mangled) falls back to the
        // raw symbol name.
        text = status == 0 && demangled ? demangled.get() : info.dli_sname;
    } else {
        text = "??";
    }
    // The offset is still added when no symbol was found, as long as dladdr named the file; info
    // starts zeroed, so a failed lookup leaves dli_fname null.
    if (info.dli_fname)
        text += module_offset(reinterpret_cast<std::uintptr_t>(address) -
                                  reinterpret_cast<std::uintptr_t>(info.dli_fbase),
                              info.dli_fname);
    return text;
}

}  // namespace brix
