#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "brix/bundle/bundle.h"
#include "brix/bundle/private_temp_dir.h"

namespace fs = std::filesystem;

namespace brix::bundle {

fs::path self_executable_path() {
    return fs::read_symlink("/proc/self/exe");
}

PrivateTempDir::PrivateTempDir(const std::string& prefix) : owner_pid_(getpid()) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : base) / (prefix + "XXXXXX")).string();
    // The reason goes into the message: a user error must not end in a system error.
    if (!mkdtemp(pattern.data()))  // mode 0700, a name nobody could have prepared
        throw UserError("Cannot create a temporary directory " + pattern + ": " +
                        std::generic_category().message(errno));
    path_ = pattern;
}

PrivateTempDir::~PrivateTempDir() {
    if (getpid() != owner_pid_) return;
    std::error_code ignored;  // nothing sensible is left to do when removal fails at exit
    fs::remove_all(path_, ignored);
}

}  // namespace brix::bundle
