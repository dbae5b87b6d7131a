/*
 * Implements percent-style formatting for log messages. parse_percent_format splits a format into
 * literal text and conversions (optional %(key), flags, width, precision, and a type among s r d i
 * f x X), and format_percent_value renders one value for one conversion. percent_format fills
 * conversions from positional arguments in order and requires the counts to match, while
 * render_percent_format fills them by key through a lookup. Faults in the format or the arguments
 * throw brix::ValueError.
 */
#include "brix/logging/percent_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "brix/errors/error.h"
#include "brix/text/utf8.h"

namespace brix::logging {
namespace {

bool has_flag(const PercentConversion& c, char flag) {
    return c.flags.find(flag) != std::string::npos;
}

// Width counts code points, not bytes. Example with width 5, body "42" and sign "-": "  -42" by
// default, "-42  " with '-', and "-0042" with '0' on a numeric value; '-' beats '0'. A negative
// width means no padding.
std::string pad(std::string body, const PercentConversion& c, std::string_view sign = {},
                bool numeric = false) {
    const std::size_t size = brix::text::code_point_count(body) + sign.size();
    if (c.width < 0 || size >= static_cast<std::size_t>(c.width)) return std::string(sign) + body;
    const std::string fill(static_cast<std::size_t>(c.width) - size, ' ');
    if (has_flag(c, '-')) return std::string(sign) + body + fill;
    if (numeric && has_flag(c, '0'))
        return std::string(sign) + std::string(fill.size(), '0') + body;
    return fill + std::string(sign) + body;
}

// A negative value always shows "-"; otherwise '+' takes precedence over ' '.
std::string_view sign_of(bool negative, const PercentConversion& c) {
    if (negative) return "-";
    if (has_flag(c, '+')) return "+";
    if (has_flag(c, ' ')) return " ";
    return {};
}

[[noreturn]] void need_number(const PercentConversion& c, const brix::Value& value) {
    throw brix::ValueError(std::string("%") + c.type + " format: a number is required, not " +
                           value.type_name());
}

// Reals are truncated toward zero for d and i (-3.7 gives -3), x and X refuse them, and booleans
// count as 0 or 1.
std::int64_t integer_of(const PercentConversion& c, const brix::Value& value) {
    if (value.is_int()) return value.as_int();
    if (value.is_bool()) return value.as_bool() ? 1 : 0;
    if (value.is_real() && c.type != 'x' && c.type != 'X') {
        const double real = value.as_real();
        if (!std::isfinite(real)) {
            throw brix::ValueError("cannot convert " + value.repr() + " to integer");
        }
        return static_cast<std::int64_t>(std::trunc(real));
    }
    need_number(c, value);
}

std::string format_integer(const PercentConversion& c, const brix::Value& value) {
    const std::int64_t number = integer_of(c, value);
    // Magnitude as unsigned so that the most negative number survives.
    const std::uint64_t magnitude =
        number < 0 ? ~static_cast<std::uint64_t>(number) + 1 : static_cast<std::uint64_t>(number);
    const int base = c.type == 'x' || c.type == 'X' ? 16 : 10;
    char digits[32];
    // A 64-bit magnitude needs at most 20 decimal or 16 hex digits, well within 32.
    auto end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
    std::string body(digits, end);
    if (c.type == 'X') {
        for (char& ch : body) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // Precision is a minimum digit count: %.4d of 42 gives "0042" before width padding.
    if (c.precision >= 0 && body.size() < static_cast<std::size_t>(c.precision)) {
        body.insert(0, static_cast<std::size_t>(c.precision) - body.size(), '0');
    }
    // The prefix goes before the precision zeros: %#.4x of 255 gives "0x00ff".
    if (base == 16 && has_flag(c, '#')) body.insert(0, c.type == 'X' ? "0X" : "0x");
    return pad(std::move(body), c, sign_of(number < 0, c), true);
}

std::string format_real(const PercentConversion& c, const brix::Value& value) {
    double real = 0;
    if (value.is_real() || value.is_int()) {
        real = value.as_real();
    } else if (value.is_bool()) {
        real = value.as_bool() ? 1 : 0;
    } else {
        need_number(c, value);
    }
    // NaN never gets a sign; infinity gets one like other numbers.
    if (std::isnan(real)) return pad("nan", c);
    if (std::isinf(real)) return pad("inf", c, sign_of(real < 0, c));
    char text[512];
    // Default 6 places, capped at 100.
    const int precision = c.precision < 0 ? 6 : std::min(c.precision, 100);
    auto result = std::to_chars(text, text + sizeof text, std::fabs(real), std::chars_format::fixed,
                                precision);
    if (result.ec != std::errc()) throw brix::ValueError("real number too large: " + value.repr());
    // signbit keeps the sign of negative zero, so -0.0 prints "-0.000000".
    return pad(std::string(text, result.ptr), c, sign_of(std::signbit(real), c), true);
}

std::string format_text(const PercentConversion& c, std::string text) {
    // Precision cuts by code points: %.3s of "héllo" gives "hél".
    if (c.precision >= 0) {
        text =
            std::string(brix::text::code_point_prefix(text, static_cast<std::size_t>(c.precision)));
    }
    return pad(std::move(text), c);
}

[[noreturn]] void bad_format(std::string_view format, const std::string& fault) {
    throw brix::ValueError(fault + " in format " + brix::quote_text(format));
}

}  // namespace

PercentFormat parse_percent_format(std::string_view format) {
    PercentFormat pieces;
    std::string literal;
    std::size_t i = 0;
    // Leaves `out` untouched when no digit follows, so an absent width or precision keeps its
    // default; each step is clamped at 100000, so long digit runs cannot overflow.
    auto read_number = [&](int& out) {
        if (i >= format.size() || format[i] < '0' || format[i] > '9') return;
        out = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            out = std::min(out * 10 + (format[i] - '0'), 100000);
            ++i;
        }
    };
    while (i < format.size()) {
        const char ch = format[i];
        if (ch != '%') {
            literal += ch;
            ++i;
            continue;
        }
        ++i;
        // "%%" becomes one literal percent sign and takes no argument.
        if (i < format.size() && format[i] == '%') {
            literal += '%';
            ++i;
            continue;
        }
        PercentConversion conversion;
        if (i < format.size() && format[i] == '(') {
            // The key runs to the first ')', so "%(name)s" has the key "name" and a key cannot
            // contain ')'.
            const std::size_t close = format.find(')', i);
            if (close == std::string_view::npos) bad_format(format, "incomplete format key");
            conversion.key = std::string(format.substr(i + 1, close - i - 1));
            i = close + 1;
        }
        // Flags may come in any order and may repeat.
        while (i < format.size() &&
               std::string_view("-0+ #").find(format[i]) != std::string_view::npos) {
            conversion.flags += format[i++];
        }
        read_number(conversion.width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A '.' with no digits means precision 0, so "%.s" prints nothing.
            conversion.precision = 0;
            read_number(conversion.precision);
        }
        if (i >= format.size()) bad_format(format, "incomplete format");
        conversion.type = format[i];
        // Anything else in the type position throws, '*' included, since read_number does not take
        // it as a width.
        if (std::string_view("srdifxX").find(conversion.type) == std::string_view::npos) {
            char fault[96];
            std::snprintf(fault, sizeof fault,
                          "unsupported format character '%c' (0x%x) at index %zu", conversion.type,
                          static_cast<unsigned char>(conversion.type), i);
            bad_format(format, fault);
        }
        ++i;
        // Text between conversions is gathered into one literal piece and pushed before the
        // conversion, keeping the pieces in source order.
        if (!literal.empty()) pieces.push_back({std::move(literal), std::nullopt});
        literal.clear();
        pieces.push_back({{}, std::move(conversion)});
    }
    if (!literal.empty()) pieces.push_back({std::move(literal), std::nullopt});
    return pieces;
}

std::string format_percent_value(const PercentConversion& conversion, const brix::Value& value) {
    switch (conversion.type) {
        case 's':
            return format_text(conversion, value.str());
        case 'r':
            return format_text(conversion, value.repr());
        case 'f':
            return format_real(conversion, value);
        // Parsing only lets d, i, x and X reach this case.
        default:
            return format_integer(conversion, value);
    }
}

std::string percent_format(std::string_view format, const brix::List& args) {
    std::string out;
    std::size_t next = 0;
    for (const auto& piece : parse_percent_format(format)) {
        if (!piece.conversion) {
            out += piece.literal;
            continue;
        }
        // Keyed conversions are rejected here; only render_percent_format supplies values by key.
        if (piece.conversion->key) {
            bad_format(format, "named conversion %(" + *piece.conversion->key +
                                   ") needs a mapping, not positional arguments");
        }
        // With "%s %s", one argument throws "not enough arguments" and three throw "not all
        // arguments converted".
        if (next >= args.size()) bad_format(format, "not enough arguments");
        out += format_percent_value(*piece.conversion, args[next++]);
    }
    if (next < args.size()) bad_format(format, "not all arguments converted");
    return out;
}

std::string render_percent_format(
    const PercentFormat& format,
    const std::function<std::optional<brix::Value>(std::string_view)>& lookup) {
    std::string out;
    for (const auto& piece : format) {
        if (!piece.conversion) {
            out += piece.literal;
            continue;
        }
        // A conversion without a key asks lookup for the empty name.
        const std::string& key = piece.conversion->key.value_or("");
        auto value = lookup(key);
        // A key the lookup cannot supply throws, naming the key in quotes.
        if (!value)
            throw brix::ValueError("Formatting field not found in record: " +
                                   brix::quote_text(key));
        out += format_percent_value(*piece.conversion, *value);
    }
    return out;
}

}  // namespace brix::logging
