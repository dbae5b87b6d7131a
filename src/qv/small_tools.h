// Small helpers of tools that work on projects and lists of names.
#pragma once

#include <algorithm>
#include <filesystem>
#include <ranges>
#include <string>
#include <string_view>

namespace qv {

// The part of `url_or_path` after its last "/", "\" or ":" (empty when it
// ends with one). Throws brix::ValueError "Cannot detect project name from
// {url_or_path}" when it has none of them.
std::string get_name_from_path(std::string_view url_or_path);

// Whether the directory `dir` has no entry at all. Throws brix::UserError
// naming it when it can't be read.
bool is_dir_empty(const std::filesystem::path& dir);

// Whether `name` is selected: yes when it is in `include`, else no when it
// is in `exclude`, else yes exactly when `include` is empty.
template <std::ranges::input_range Include, std::ranges::input_range Exclude>
bool is_item_selected(const Include& include, const Exclude& exclude, std::string_view name) {
    auto holds = [name](const auto& names) {
        return std::ranges::any_of(names, [name](const auto& item) { return item == name; });
    };
    if (holds(include)) return true;
    if (holds(exclude)) return false;
    return std::ranges::empty(include);
}

// `x` itself: a function that changes nothing, for where one is required.
template <typename T>
constexpr T pass_(T x) {
    return x;
}

}  // namespace qv
