// Where the program finds the data files it carries (the manifest and the
// archive of the binaries).
#pragma once

#include <filesystem>

namespace brix::resources {

// The resource directory: where a bundled program unpacked its payload, else
// `bin_dir_name` in the directory of the program file as invoked
// (brix::textfile::exe_filename, not made absolute: "tools/valdex" gives
// "tools/.valdex"). A program invoked without a directory was found through
// PATH, and the working directory says nothing about where it lives: then
// the running executable's own directory. Throws
// brix::bundle::BundleError when the program's payload is damaged.
std::filesystem::path get_resource_path(const std::filesystem::path& bin_dir_name);

// `bin_dir_name` in the directory of `program_file`.
std::filesystem::path resource_path_beside(const std::filesystem::path& program_file,
                                           const std::filesystem::path& bin_dir_name);

}  // namespace brix::resources
