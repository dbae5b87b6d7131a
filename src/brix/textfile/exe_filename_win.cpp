#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <memory>

#include "brix/textfile/exe_filename.h"

namespace brix::textfile::detail {

// Argument zero of the command line as the program was started with it.
std::filesystem::path invocation_path() {
    int count = 0;
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> args(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!args || count < 1) return {};
    return std::filesystem::path(args.get()[0]);
}

}  // namespace brix::textfile::detail
