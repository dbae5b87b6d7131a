#include "brix/resources/resource_path.h"

#include "brix/bundle/bundle.h"
#include "brix/os/process.h"
#include "brix/textfile/exe_filename.h"

namespace brix::resources {

std::filesystem::path resource_path_beside(const std::filesystem::path& program_file,
                                           const std::filesystem::path& bin_dir_name) {
    return program_file.parent_path() / bin_dir_name;
}

std::filesystem::path get_resource_path(const std::filesystem::path& bin_dir_name) {
    if (const auto& unpacked = bundle::bundled_resource_dir()) return *unpacked;
    const std::filesystem::path& invoked = textfile::exe_filename();
    return resource_path_beside(invoked.has_parent_path() ? invoked : os::executable_path(),
                                bin_dir_name);
}

}  // namespace brix::resources
