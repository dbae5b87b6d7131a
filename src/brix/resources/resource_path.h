// Where the program finds the data files it carries (the manifest and the
// archive of the binaries).
#pragma once

#include <filesystem>

namespace brix::resources {

// Records the program file as the user invoked it (argv[0]); the program's
// entry calls this once at start-up.
void set_exe_filename(const std::filesystem::path& invoked_as);

// The program file: as invoked when that names a directory ("tools/valdex"),
// else (found through PATH, or never recorded) the running executable's own
// path, since the working directory says nothing about where it lives.
std::filesystem::path exe_filename();

// The resource directory: where a bundled program unpacked its payload, else
// `bin_dir_name` in the directory of the program file (as invoked, not made
// absolute: "tools/valdex" gives "tools/.valdex"). Throws
// brix::bundle::BundleError when the program's payload is damaged.
std::filesystem::path get_resource_path(const std::filesystem::path& bin_dir_name);

// The same rule for a given program file.
std::filesystem::path resource_path_beside(const std::filesystem::path& program_file,
                                           const std::filesystem::path& bin_dir_name);

// For tests: forget the recorded program file.
void reset_exe_filename_for_tests();

}  // namespace brix::resources
