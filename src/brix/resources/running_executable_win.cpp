/*
 * Gets the running program's file name from the system, doubling a wide buffer until the whole
 * name fits.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "brix/resources/resource_path.h"

namespace brix::resources {

std::filesystem::path running_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "cannot get the program's file name");
        // A length equal to the buffer's size means the name was cut, so only a smaller length is
        // accepted; a 300-character name in the first 260-unit buffer retries with 520.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);  // the name was cut short
    }
}

}  // namespace brix::resources
