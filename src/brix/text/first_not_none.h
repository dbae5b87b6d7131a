// The first present value among several optional ones.
#pragma once

#include <optional>
#include <type_traits>

namespace brix::text {

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// The first argument that holds a value, or nothing when none does. Plain
// values (not std::optional) count as present. A false value is present.
template <typename T, typename... Rest>
std::optional<T> first_not_none(const std::optional<T>& first, const Rest&... rest) {
    if (first) return first;
    if constexpr (sizeof...(rest) == 0) {
        return std::nullopt;
    } else {
        std::optional<T> result;
        // Stops at the first present argument.
        (void)((result = std::optional<T>(rest), result.has_value()) || ...);
        return result;
    }
}

}  // namespace brix::text
