// Our header first: windows.h defines macros (ERROR) that would rewrite names in it.
#include "qv/env_changes.h"

#include <cwchar>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ for mingw-w64 defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include "brix/os/wide_text_win.h"

namespace qv {

EnvMap process_environment() {
    EnvMap env;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (!block) return env;
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // Entries such as "=C:=C:\dir" (the per-drive directories) start with
        // "=", which is part of their name.
        const std::size_t equals = text.find(L'=', 1);
        if (equals == std::wstring_view::npos) continue;
        env.emplace(brix::os::to_utf8(text.substr(0, equals)),
                    brix::os::to_utf8(text.substr(equals + 1)));
    }
    ::FreeEnvironmentStringsW(block);
    return env;
}

}  // namespace qv
