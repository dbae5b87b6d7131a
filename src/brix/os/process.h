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

// How many processors this process can keep busy at once: those it may run
// on (its affinity mask, which `taskset` and container runtimes narrow),
// bounded by a CPU quota of its control group (cgroup v2 `cpu.max`, v1
// `cpu.cfs_quota_us`) where one is set; at least 1. Thread pools are sized
// from this, not from the processors the machine has. A few system calls.
unsigned usable_cpu_count();

}  // namespace brix::os
