// POSIX only: the one rule for system calls that a signal can cut short.
// Ctrl+C sets a flag (its handler is installed without SA_RESTART) and the
// calling loops look at that flag, so an interrupted call is simply repeated.
#pragma once

#include <cerrno>

namespace brix::os {

template <typename Call>
auto retry_on_eintr(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

}  // namespace brix::os
