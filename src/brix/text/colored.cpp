/*
 * Maps each Color to its name and SGR parameter string through a table indexed by the enum value,
 * and builds escape-wrapped text from those strings.
 */
#include "brix/text/colored.h"

namespace brix::text {
namespace {

struct ColorInfo {
    std::string_view name;
    std::string_view sgr;
};

// Indexed by the enum's value, so the order must follow the declaration.
constexpr std::array<ColorInfo, ALL_COLORS.size()> COLOR_INFO = {{
    {"Bold", "1"},
    {"Black", "30"},
    {"Red", "31;1"},
    {"DarkRed", "31"},
    {"Green", "32;1"},
    {"DarkGreen", "32"},
    {"Yellow", "33;1"},
    {"DarkYellow", "33"},
    {"Blue", "34;1"},
    {"DarkBlue", "34"},
    {"Magenta", "35;1"},
    {"DarkMagenta", "35"},
    {"Cyan", "36;1"},
    {"DarkCyan", "36"},
    {"White", "37;1"},
    {"Gray", "37"},
    {"DarkGray", "30;1"},
}};

// at() throws std::out_of_range for any value cast to Color that falls outside the table.
const ColorInfo& info(Color color) {
    return COLOR_INFO.at(static_cast<std::size_t>(color));
}

}  // namespace

std::string_view sgr_parameters(Color color) {
    return info(color).sgr;
}

std::string_view color_name(Color color) {
    return info(color).name;
}

std::string colored_text(Color color, std::string_view text) {
    std::string out;
    // Twelve extra bytes cover the escapes around the longest parameters: 2 for ESC "[", 4 for
    // "31;1", 1 for "m" and 4 for the reset.
    out.reserve(text.size() + 12);
    out += "\x1b[";
    out += sgr_parameters(color);
    out += 'm';
    out += text;
    out += "\x1b[0m";
    return out;
}

void display_all_colors(std::ostream& out) {
    for (Color color : ALL_COLORS) {
        out << colored_text(color, "Color." + std::string(color_name(color))) << '\n';
    }
    out.flush();
}

}  // namespace brix::text
