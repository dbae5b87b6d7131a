// Private stand-ins for pieces of modules that are still being written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "brix/value/value.h"

namespace qv::interim {

using Style = std::function<std::string(std::string_view)>;

inline std::string sgr(std::string_view params, std::string_view text) {
    return "\x1b[" + std::string(params) + "m" + std::string(text) + "\x1b[0m";
}
inline std::string bold(std::string_view text) {
    return sgr("1", text);
}
inline std::string green(std::string_view text) {
    return sgr("32", text);
}
inline std::string yellow(std::string_view text) {
    return sgr("33;1", text);
}
inline std::string dark_gray(std::string_view text) {
    return sgr("30;1", text);
}

inline brix::Value hide_confidential(const brix::Value& value) {
    if (value.is_confidential()) return brix::Value("********");
    return value;
}

}  // namespace qv::interim
