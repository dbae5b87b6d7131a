/*
 * Finds the data files the program carries, either in a bundle inside the program or in a
 * directory beside the program file. Each public function asks the bundle first and only otherwise
 * turns to beside_program, which picks the program's directory from how the program was invoked.
 */
#include "brix/resources/resource_path.h"

#include "brix/bundle/bundle.h"
#include "brix/os/process.h"
#include "brix/resources/file_text.h"
#include "brix/resources/rel_path.h"
#include "brix/textfile/exe_filename.h"

namespace brix::resources {

std::filesystem::path resource_path_beside(const std::filesystem::path& program_file,
                                           const std::filesystem::path& bin_dir_name) {
    return program_file.parent_path() / bin_dir_name;
}

namespace {
// The resource directory beside the program.
std::filesystem::path beside_program(const std::filesystem::path& bin_dir_name) {
    const std::filesystem::path& invoked = textfile::exe_filename();
    // A program named with a directory, such as "tools/valdex", uses that directory as invoked; a
    // bare name uses the running executable's own path instead.
    return resource_path_beside(invoked.has_parent_path() ? invoked : os::executable_path(),
                                bin_dir_name);
}
}  // namespace

std::filesystem::path get_resource_path(const std::filesystem::path& bin_dir_name) {
    // An unpacked bundle's directory comes first, ahead of any directory beside the program.
    if (const auto& unpacked = bundle::bundled_resource_dir()) return *unpacked;
    return beside_program(bin_dir_name);
}

std::string read_resource(const std::filesystem::path& bin_dir_name, std::string_view name) {
    if (bundle::BundledResources* bundled = bundle::running_bundle()) return bundled->read(name);
    // RelPath parses `name` by Windows rules and throws ValueError when it has a drive or a
    // leading separator.
    return read_file_text(beside_program(bin_dir_name) / RelPath(name));
}

std::filesystem::path resource_file(const std::filesystem::path& bin_dir_name,
                                    std::string_view name) {
    if (bundle::BundledResources* bundled = bundle::running_bundle()) return bundled->file(name);
    return beside_program(bin_dir_name) / RelPath(name);
}

}  // namespace brix::resources
