// A type's readable name for messages: its namespace path and name
// ("brix::ValueError"); built-in types by name alone ("int").
#pragma once

#include <string>
#include <typeinfo>

namespace brix::text {

// The demangled name of the type `type` describes.
std::string class_name(const std::type_info& type);

// The demangled name of `T`.
template <typename T>
std::string class_name() {
    return class_name(typeid(T));
}

}  // namespace brix::text
