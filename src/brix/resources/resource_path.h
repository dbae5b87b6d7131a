// Where the program finds the data files it carries (the manifest and the
// archive of the binaries): in a resource directory beside the program, or
// bundled into the program file, where each is read straight from the file
// or unpacked alone when it is needed as a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brix::resources {

// The resource directory: where a bundled program unpacked its payload, else
// `bin_dir_name` in the directory of the program file as invoked
// (brix::textfile::exe_filename, not made absolute: "tools/valdex" gives
// "tools/.valdex"). A program invoked without a directory was found through
// PATH, and the working directory says nothing about where it lives: then
// the running executable's own directory. Throws
// brix::bundle::BundleError when the program's payload is damaged.
std::filesystem::path get_resource_path(const std::filesystem::path& bin_dir_name);

// The bytes of the resource `name` ("/"-separated, below the resource
// directory): read straight from the program file when it is a bundle,
// else from the file in get_resource_path(bin_dir_name). Throws
// brix::bundle::BundleError when the bundle is damaged, and an error that
// is no user error (std::filesystem::filesystem_error, brix::ValueError)
// when there is no such resource or it cannot be read.
std::string read_resource(const std::filesystem::path& bin_dir_name, std::string_view name);

// The resource `name` as a file: a bundle unpacks it alone on first use;
// else the file in get_resource_path(bin_dir_name). The path need not
// exist: a missing resource fails where the file is opened. Throws
// brix::bundle::BundleError when the bundle is damaged.
std::filesystem::path resource_file(const std::filesystem::path& bin_dir_name,
                                    std::string_view name);

// `bin_dir_name` in the directory of `program_file`.
std::filesystem::path resource_path_beside(const std::filesystem::path& program_file,
                                           const std::filesystem::path& bin_dir_name);

}  // namespace brix::resources
