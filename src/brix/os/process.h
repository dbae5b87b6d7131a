// The running process.
#pragma once

#include <filesystem>

namespace brix::os {

// The file of the running program, absolute. Throws OsError.
std::filesystem::path executable_path();

// The process's identifier.
long process_id();

}  // namespace brix::os
