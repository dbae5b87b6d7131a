/*
 * Turns a std::type_info into a readable name: with GCC-style compilers it demangles type.name(),
 * and with other compilers it removes a leading kind tag from the name.
 */
#include "brix/text/class_name.h"

#include <cstdlib>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace brix::text {

std::string class_name(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // The buffer from __cxa_demangle is allocated with malloc, so the unique_ptr frees it with
    // std::free once the returned std::string has been built.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled) return demangled.get();
    return type.name();
#else
    // MSVC's names are already readable, with a "class " or "struct " in front.
    std::string name = type.name();
    for (const char* tag : {"class ", "struct ", "enum "}) {
        const std::string t = tag;
        if (name.rfind(t, 0) == 0) return name.substr(t.size());
    }
    return name;
#endif
}

}  // namespace brix::text
