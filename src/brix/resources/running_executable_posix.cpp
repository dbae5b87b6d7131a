#include "brix/resources/resource_path.h"

namespace brix::resources {

std::filesystem::path running_executable() {
    // Linux names the running program here; it throws, naming the link, elsewhere.
    return std::filesystem::read_symlink("/proc/self/exe");
}

}  // namespace brix::resources
