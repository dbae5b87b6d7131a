#include <windows.h>

#include <string>

#include "brix/os/os_error.h"
#include "brix/os/process.h"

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

long process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

}  // namespace brix::os
