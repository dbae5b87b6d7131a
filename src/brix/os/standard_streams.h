// The process's standard output and standard error: as C stdio writes for
// the hot path, and as C++ streams made on first use.
//
// The program does not include <iostream>. Its static initialisation builds
// eight standard stream objects and the classic locale at every start, a
// tenth of a short command's run, whether or not anything is ever written
// through them. These streams write through the C library's stdout and
// stderr, unbuffered on the C++ side, as std::cout and std::cerr do by
// default, so output written both ways keeps its order.
#pragma once

#include <ostream>
#include <string_view>

namespace brix::os {

// Standard output and standard error as C++ streams, built on first use.
std::ostream& standard_output();
std::ostream& standard_error();

// Writes `text` to standard output (or standard error) and flushes it, with
// no C++ stream involved; false when the write failed.
bool write_standard_output(std::string_view text);
bool write_standard_error(std::string_view text);

}  // namespace brix::os
