#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ for mingw-w64 defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

#include "brix/errors/stack_frame.h"
#include "brix/errors/stack_trace.h"
#include "brix/os/wide_text_win.h"

namespace brix {

StackTrace StackTrace::capture(int skip) {
    void* buffer[128];
    // Skip this function itself as well.
    const USHORT n = ::RtlCaptureStackBackTrace(static_cast<DWORD>(skip + 1), 128, buffer, nullptr);
    StackTrace trace;
    trace.frames_.assign(buffer, buffer + n);
    return trace;
}

// The program carries no symbol table that Windows can read (its debug
// information is DWARF), so a frame is its module and offset; the offset
// plus the module's image base gives the address for addr2line.
std::string detail::describe_frame(void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return "??";
    wchar_t name[MAX_PATH];
    const DWORD size = ::GetModuleFileNameW(module, name, MAX_PATH);
    return "??" + module_offset(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(module),
                                os::to_utf8(std::wstring_view(name, size)));
}

}  // namespace brix
