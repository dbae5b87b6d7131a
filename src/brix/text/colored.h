// The program's fixed colour styles: each wraps a value's text form in one
// ANSI SGR sequence and a reset. Light colours are the basic colour with
// bold (31;1), not the 90-97 codes, so they look the same on old consoles.
// Styles always write their escapes: whether a stream shows them is decided
// where the text leaves the program (brix/os/standard_streams.h).
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "brix/text/text_form.h"

namespace brix::text {

// A style elsewhere in the program: a function from text to text.
using Style = std::function<std::string(std::string_view)>;

enum class Color {
    Bold,
    Black,
    Red,
    DarkRed,
    Green,
    DarkGreen,
    Yellow,
    DarkYellow,
    Blue,
    DarkBlue,
    Magenta,
    DarkMagenta,
    Cyan,
    DarkCyan,
    White,
    Gray,
    DarkGray,
};

// Every member in declaration order.
inline constexpr std::array<Color, 17> ALL_COLORS = {
    Color::Bold,      Color::Black,       Color::Red,        Color::DarkRed,  Color::Green,
    Color::DarkGreen, Color::Yellow,      Color::DarkYellow, Color::Blue,     Color::DarkBlue,
    Color::Magenta,   Color::DarkMagenta, Color::Cyan,       Color::DarkCyan, Color::White,
    Color::Gray,      Color::DarkGray,
};

// The member's SGR parameters, colour first ("31;1").
std::string_view sgr_parameters(Color color);
// The member's name ("DarkRed").
std::string_view color_name(Color color);

// ESC "[" parameters "m", the text, ESC "[0m".
std::string colored_text(Color color, std::string_view text);

// `colored_text` of any value's text form.
template <typename T>
std::string colored(Color color, const T& value) {
    return colored_text(color, text_form(value));
}

// A style function bound to one member; usable wherever a `Style` is wanted.
struct ColorStyle {
    Color color;
    template <typename T>
    std::string operator()(const T& value) const {
        return colored(color, value);
    }
};

inline constexpr ColorStyle bold{Color::Bold};
inline constexpr ColorStyle black{Color::Black};
inline constexpr ColorStyle red{Color::Red};
inline constexpr ColorStyle dark_red{Color::DarkRed};
inline constexpr ColorStyle green{Color::Green};
inline constexpr ColorStyle dark_green{Color::DarkGreen};
inline constexpr ColorStyle yellow{Color::Yellow};
inline constexpr ColorStyle dark_yellow{Color::DarkYellow};
inline constexpr ColorStyle blue{Color::Blue};
inline constexpr ColorStyle dark_blue{Color::DarkBlue};
inline constexpr ColorStyle magenta{Color::Magenta};
inline constexpr ColorStyle dark_magenta{Color::DarkMagenta};
inline constexpr ColorStyle cyan{Color::Cyan};
inline constexpr ColorStyle dark_cyan{Color::DarkCyan};
inline constexpr ColorStyle white{Color::White};
inline constexpr ColorStyle gray{Color::Gray};
inline constexpr ColorStyle dark_gray{Color::DarkGray};

// Writes one line per member, in declaration order: "Color.<Name>" in that style.
void display_all_colors(std::ostream& out);

}  // namespace brix::text
