#include "brix/resources/resource_path.h"

#include <optional>

#include "brix/bundle/bundle.h"
#include "brix/os/process.h"

namespace brix::resources {

namespace {

// Written once at start-up, only read afterwards.
std::optional<std::filesystem::path>& invoked_program() {
    static std::optional<std::filesystem::path> path;
    return path;
}

}  // namespace

void set_exe_filename(const std::filesystem::path& invoked_as) {
    invoked_program() = invoked_as;
}

void reset_exe_filename_for_tests() {
    invoked_program().reset();
}

std::filesystem::path exe_filename() {
    const auto& invoked = invoked_program();
    if (invoked && invoked->has_parent_path()) return *invoked;
    return os::executable_path();
}

std::filesystem::path resource_path_beside(const std::filesystem::path& program_file,
                                           const std::filesystem::path& bin_dir_name) {
    return program_file.parent_path() / bin_dir_name;
}

std::filesystem::path get_resource_path(const std::filesystem::path& bin_dir_name) {
    if (const auto& unpacked = bundle::bundled_resource_dir()) return *unpacked;
    return resource_path_beside(exe_filename(), bin_dir_name);
}

}  // namespace brix::resources
