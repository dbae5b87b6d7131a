/*
 * Reads environ into an EnvMap, splitting each entry at its first "=". Entries without one are
 * skipped, and for a repeated name the first entry wins.
 */
#include <unistd.h>

#include "qv/env_changes.h"

namespace qv {

EnvMap process_environment() {
    EnvMap env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        env.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return env;
}

}  // namespace qv
