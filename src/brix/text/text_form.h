// The text form of any value, as the text tools show it: texts as they are,
// everything else through brix::Value's text form (None, True, 42, a path's
// text), or fmt for types that only fmt knows how to format.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "brix/value/value.h"

namespace brix::text {

// The text form of `value`.
template <typename T>
std::string text_form(const T& value) {
    if constexpr (std::is_same_v<T, brix::Value>) {
        return value.str();
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_constructible_v<brix::Value, const T&>) {
        return brix::Value(value).str();
    } else {
        static_assert(fmt::is_formattable<T>::value, "no text form for this type");
        return fmt::format("{}", value);
    }
}

}  // namespace brix::text
