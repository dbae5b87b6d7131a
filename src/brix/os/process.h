// The running process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brix::os {

// The file of the running program, absolute. Throws OsError.
std::filesystem::path executable_path();

// The command-line arguments after the program name, in UTF-8. On Windows
// they are read again from the wide command line, since `argv` holds them in
// the ANSI code page, which cannot hold every name.
std::vector<std::string> arguments(int argc, char** argv);

// The process's identifier.
long process_id();

}  // namespace brix::os
