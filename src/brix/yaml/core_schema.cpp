/*
 * Types plain YAML scalars under the core schema and maps libyaml's resolved tags onto CoreTag.
 * resolve_plain_scalar tries the cases in turn: null and bool words, "0o"/"0x" integers, signed
 * decimal integers, float syntax, then ".inf"/".nan"; anything else stays text.
 * resolve_tagged_scalar reuses that typing and keeps a result only when its type fits the tag,
 * except that Float also takes integers. format_real writes reals so that resolve_plain_scalar
 * reads them back as reals. CORE_TAG_NAMES must follow the order of CoreTag, because core_tag and
 * core_tag_name convert between index and enum.
 */
#include "brix/yaml/core_schema.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace brix::yaml {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// An empty text is false, so a lone sign such as "-" is not taken as digits and ends up as text.
bool all_of(std::string_view text, bool (*pred)(char)) {
    if (text.empty()) return false;
    for (char c : text)
        if (!pred(c)) return false;
    return true;
}

bool one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
    for (auto choice : choices)
        if (text == choice) return true;
    return false;
}

std::string_view without_sign(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    return text;
}

// An int in `digits` (base `base`, no sign), negated when `negative`; nothing
// when it does not fit 64 bits.
std::optional<Value> integer(std::string_view digits, int base, bool negative) {
    std::uint64_t magnitude = 0;
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // std::from_chars reports out_of_range for more than 64 bits of digits, and that also gives
    // nothing.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range reaches one further than the positive: "-9223372036854775808" has
        // magnitude max + 1, and 0 - magnitude wraps to the int64 minimum, while
        // "9223372036854775808" gives nothing.
        if (magnitude > max + 1) return std::nullopt;
        return Value(static_cast<std::int64_t>(0 - magnitude));
    }
    if (magnitude > max) return std::nullopt;
    return Value(static_cast<std::int64_t>(magnitude));
}

// [-+]? ( "." [0-9]+ | [0-9]+ ( "." [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_float_syntax(std::string_view text) {
    std::size_t i = 0, n = text.size();
    auto digits = [&] {
        std::size_t start = i;
        while (i < n && is_digit(text[i])) ++i;
        return i - start;
    };
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i < n && text[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    } else {
        if (digits() == 0) return false;
        // Digits after the point are optional, so "1." and "1.e5" are reals, while a bare "." or
        // "1e" is rejected.
        if (i < n && text[i] == '.') {
            ++i;
            digits();
        }
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

double real(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    // std::from_chars does not accept a leading '+', so the sign is stripped before parsing and
    // applied again at the end.
    const std::string_view unsigned_text = without_sign(text);
    double value = 0;
    auto [end, error] =
        std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
    // For example, "1e999" becomes infinity and "-1e-999" becomes -0.0.
    if (error == std::errc::result_out_of_range) {
        // Beyond the range of a double: the exponent's sign tells overflow from underflow.
        const auto e = unsigned_text.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos && unsigned_text.substr(e + 1).starts_with('-');
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<Value> resolve_plain_scalar(std::string_view text) {
    // Most scalars are words: only these first characters can start anything else.
    if (!text.empty() && !is_digit(text[0]) &&
        std::string_view("~nNtTfF+-.0").find(text[0]) == std::string_view::npos)
        return Value(text);
    // An empty plain scalar is null.
    if (text.empty()) return Value();
    // The first character tells which of the words it could be.
    switch (text[0]) {
        case '~':
        case 'n':
        case 'N':
            if (one_of(text, {"~", "null", "Null", "NULL"})) return Value();
            break;
        case 't':
        case 'T':
            if (one_of(text, {"true", "True", "TRUE"})) return Value(true);
            break;
        case 'f':
        case 'F':
            if (one_of(text, {"false", "False", "FALSE"})) return Value(false);
            break;
        default:
            break;
    }
    // "0o17" gives 15 and "0x1F" gives 31. The prefix must be lowercase and unsigned, so "+0x10"
    // and "0X10" fall through to text.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
        const std::string_view digits = text.substr(2);
        const bool octal = text[1] == 'o';
        const bool valid =
            octal ? all_of(digits, [](char c) { return c >= '0' && c <= '7'; })
                  : all_of(digits, [](char c) {
                        return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                    });
        if (valid) return integer(digits, octal ? 8 : 16, false);
    }
    // Leading zeros keep base 10 here: "007" is 7, and "-0" is 0.
    if (all_of(without_sign(text), is_digit))
        return integer(without_sign(text), 10, text[0] == '-');
    // Integers were taken above, so this step only catches forms with a point or an exponent, such
    // as "1e3", which becomes 1000.0.
    if (is_float_syntax(text)) return Value(real(text));
    const std::string_view unsigned_text = without_sign(text);
    if (one_of(unsigned_text, {".inf", ".Inf", ".INF"}))
        return Value(text[0] == '-' ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity());
    // This checks the whole text rather than the unsigned part, so "-.nan" stays text.
    if (one_of(text, {".nan", ".NaN", ".NAN"}))
        return Value(std::numeric_limits<double>::quiet_NaN());
    return Value(text);
}

namespace {

constexpr std::string_view CORE_TAG_PREFIX = "tag:yaml.org,2002:";

// In the order of CoreTag, by their short names.
constexpr std::string_view CORE_TAG_NAMES[] = {"!!str",   "!!null", "!!bool", "!!int",
                                               "!!float", "!!seq",  "!!map"};

}  // namespace

std::optional<CoreTag> core_tag(std::string_view tag) {
    if (!tag.starts_with(CORE_TAG_PREFIX)) return std::nullopt;
    tag.remove_prefix(CORE_TAG_PREFIX.size());
    for (std::size_t i = 0; i < std::size(CORE_TAG_NAMES); ++i)
        if (CORE_TAG_NAMES[i].substr(2) == tag) return static_cast<CoreTag>(i);
    return std::nullopt;
}

std::string_view core_tag_name(CoreTag tag) {
    return CORE_TAG_NAMES[static_cast<std::size_t>(tag)];
}

std::optional<Value> resolve_tagged_scalar(CoreTag tag, std::string_view text) {
    // A Str tag keeps the text exactly, so "!!str 42" is the text "42" and not the int 42.
    if (tag == CoreTag::Str) return Value(text);
    std::optional<Value> value = resolve_plain_scalar(text);
    switch (tag) {
        case CoreTag::Null:
            if (value && value->is_null()) return value;
            break;
        case CoreTag::Bool:
            if (value && value->is_bool()) return value;
            break;
        case CoreTag::Int:
            if (value && value->is_int()) return value;
            break;
        case CoreTag::Float:
            if (value && value->is_real()) return value;
            if (value && value->is_int()) return Value(static_cast<double>(value->as_int()));
            // Digits beyond 64 bits are still a number a real can hold.
            if (!value) return Value(real(text));
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::string format_real(double value) {
    if (std::isnan(value)) return ".nan";
    if (std::isinf(value)) return value < 0 ? "-.inf" : ".inf";
    // fmt prints the shortest text that reads back as the same double. An integral value such as 1
    // prints as "1", so ".0" is added to keep it a real on reading.
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

}  // namespace brix::yaml
