#include "brix/errors/stack_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace brix {

StackTrace StackTrace::capture(int skip) {
    void* buffer[128];
    const int n = ::backtrace(buffer, 128);
    StackTrace trace;
    // Skip this function itself as well.
    for (int i = skip + 1; i < n; ++i) trace.frames_.push_back(buffer[i]);
    return trace;
}

namespace {

std::string describe(void* address) {
    Dl_info info{};
    std::string text;
    if (::dladdr(address, &info) && info.dli_sname) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
        text = status == 0 && demangled ? demangled.get() : info.dli_sname;
    } else {
        text = "??";
    }
    if (info.dli_fname) {
        const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%zx",
                      static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(address) - base));
        text += std::string(" (") + offset + " in " + info.dli_fname + ")";
    }
    return text;
}

}  // namespace

std::string StackTrace::to_string() const {
    std::string out;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        out += "  at ";
        out += describe(*it);
        out += '\n';
    }
    return out;
}

}  // namespace brix
