// Setting and removing environment variables in tests, on every platform.
#pragma once

#include <cstdlib>
#include <string>

namespace valdex::testing {

inline void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

// Windows keeps no empty variables: setting one to "" removes it.
inline void unset_env(const std::string& name) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace valdex::testing
