// Joining values' text forms with a separator and a distinct last separator
// ("a, b and c").
#pragma once

#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>

#include "brix/text/text_form.h"

namespace brix::text {

namespace detail {
// Absent items (an empty std::optional or a null Value) are left out.
template <typename T>
std::optional<std::string> present_text(const T& item) {
    if constexpr (std::is_same_v<T, brix::Value>) {
        if (item.is_null()) return std::nullopt;
        return item.str();
    } else if constexpr (requires {
                             item.has_value();
                             *item;
                         }) {
        if (!item.has_value()) return std::nullopt;
        return present_text(*item);
    } else {
        return text_form(item);
    }
}
}  // namespace detail

// The items' text forms with `separator` between neighbours and
// `last_separator` (default: `separator`) between the last two present
// items. Reads the range once, so a lazy range works.
template <std::ranges::input_range R>
std::string join(std::string_view separator, R&& items,
                 std::optional<std::string_view> last_separator = std::nullopt) {
    std::string out;
    std::optional<std::string> pending;  // held back until we know whether it is the last
    bool written = false;
    for (auto&& item : items) {
        std::optional<std::string> text = detail::present_text(item);
        if (!text) continue;
        if (pending) {
            if (written) out += separator;
            out += *pending;
            written = true;
        }
        pending = std::move(text);
    }
    if (pending) {
        if (written) out += last_separator.value_or(separator);
        out += *pending;
    }
    return out;
}

// `join` of a braced list of texts.
inline std::string join(std::string_view separator, std::initializer_list<std::string_view> items,
                        std::optional<std::string_view> last_separator = std::nullopt) {
    return join<std::initializer_list<std::string_view>&>(separator, items, last_separator);
}

// Another name of `join`.
template <typename R>
std::string join_str(std::string_view separator, R&& items,
                     std::optional<std::string_view> last_separator = std::nullopt) {
    return join(separator, std::forward<R>(items), last_separator);
}

// Another name of `join` of a braced list of texts.
inline std::string join_str(std::string_view separator,
                            std::initializer_list<std::string_view> items,
                            std::optional<std::string_view> last_separator = std::nullopt) {
    return join(separator, items, last_separator);
}

}  // namespace brix::text
