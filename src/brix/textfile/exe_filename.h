// The two facts about the running program that configuration and logging
// start from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brix::textfile {

// The program's invocation path exactly as given in argument zero of its
// command line, not made absolute ("valdex" when found through PATH,
// "tools/valdex" when started so); taken from the system on the first call
// and kept. Logs "Executable filename: %s" at debug level once.
const std::filesystem::path& exe_filename();

// The stem of exe_filename() ("valdex" for "C:\tools\valdex.exe"), computed
// on the first call and kept. Logs "Application name taken from main
// executable name: %s" at debug level once.
const std::string& default_app_name();

// For tests: use `invoked_as` in place of argument zero (nothing: the real
// one again), and forget both kept values.
void override_exe_filename_for_tests(std::optional<std::filesystem::path> invoked_as);

namespace detail {
// Argument zero as the system recorded it at start-up.
std::filesystem::path invocation_path();
}  // namespace detail

}  // namespace brix::textfile
