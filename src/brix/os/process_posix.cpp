#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "brix/os/os_error.h"
#include "brix/os/process.h"

namespace brix::os {

std::filesystem::path executable_path() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw OsError("cannot find the program file", "/proc/self/exe", ec);
    return path;
}

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

long process_id() {
    return static_cast<long>(::getpid());
}

}  // namespace brix::os
