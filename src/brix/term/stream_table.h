// The standard streams addressed by name, for the platform files of the
// console module (not part of its contract).
#pragma once

#include <string_view>

namespace brix::term::detail {

struct Stream {
    std::string_view name;     // "stdin", "stdout" or "stderr"
    int fd;                    // the initial file descriptor (0, 1, 2)
    int win_const;             // STD_INPUT_HANDLE, ...
    const char* console_file;  // the console device that the stream writes to or reads from
};

// The stream called `name`; throws brix::ValueError naming it otherwise.
const Stream& stream_by_name(std::string_view name);

}  // namespace brix::term::detail
