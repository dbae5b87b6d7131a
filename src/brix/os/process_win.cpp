#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {

std::filesystem::path executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw_os_error("cannot find the program file", {});
        // A name that fills the buffer may have been cut: try a larger one.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The wide command line is split by the rules that the C run time applies
// to argv, so the two agree on what the arguments are.
std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0), argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    return out;
}

long process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

unsigned usable_cpu_count() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    unsigned cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        for (; process_mask != 0; process_mask &= process_mask - 1) ++cpus;
    if (cpus == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        cpus = info.dwNumberOfProcessors;
    }
    return cpus > 0 ? cpus : 1;
}

}  // namespace brix::os
