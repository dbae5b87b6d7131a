// A command line for display and logging, quoted by the Microsoft C run-time
// convention. The program never starts processes with it.
#pragma once

#include <initializer_list>
#include <ranges>
#include <string>
#include <string_view>

#include "brix/text/text_form.h"

namespace brix::text {

// One argument quoted for a Windows command line: enclosed in double quotes
// when empty or holding a blank or tab; backslashes before a double quote
// (and, when enclosed, at the end) are doubled and the quote escaped.
std::string quote_cmdline_arg(std::string_view arg);

// The values' text forms, each line feed shown as backslash-n, quoted and
// joined by blanks.
template <std::ranges::input_range R>
std::string list2cmdline(R&& args) {
    std::string out;
    bool first = true;
    for (auto&& arg : args) {
        if (!first) out += ' ';
        first = false;
        std::string text = text_form(arg);
        std::string shown;
        for (char c : text) {
            if (c == '\n')
                shown += "\\n";
            else
                shown += c;
        }
        out += quote_cmdline_arg(shown);
    }
    return out;
}

// `list2cmdline` of a braced list of texts.
inline std::string list2cmdline(std::initializer_list<std::string_view> args) {
    return list2cmdline<std::initializer_list<std::string_view>&>(args);
}

}  // namespace brix::text
