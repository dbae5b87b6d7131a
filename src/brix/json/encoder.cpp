/*
 * Writes a Value as JSON text in two passes. First, to_json_data rewrites paths and date-times
 * into text throughout the tree. Then DecimalJsonEncoder appends each node to one output string,
 * recursing through lists and maps and passing the nesting depth for indentation. Decimals are
 * written as their stored text after a grammar check, reals through the library, and texts are
 * either copied as they are or escaped by the library. Failures surface as ValueError or
 * TypeError, with the library's message tag removed.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unordered_set>

#include "brix/json/json.h"

namespace brix::json {

namespace {

// The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s) {
    // i is the scan position shared with the digits lambda, which moves it past a run of digits
    // and returns the run's length. For example, "-0.5e+3" passes each stage and ends with i equal
    // to the size, while "01" stops at i=1 after the lone zero and fails the final check.
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

std::string library_message(const nlohmann::json::exception& e) {
    // Drops the library's "[json.exception.type_error.316] " tag.
    std::string text = e.what();
    const std::size_t tag_end = text.find("] ");
    // A message without "] " is returned whole.
    return tag_end == std::string::npos ? text : text.substr(tag_end + 2);
}

void append_text(std::string& out, const std::string& text, bool ensure_ascii) {
    // Most texts (paths, hashes, times) need no escape: copy those directly,
    // which spares the library's per-call set-up.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        // Only printable ASCII other than a quote and a backslash counts as plain. Control
        // characters, DEL and every byte of a multi-byte UTF-8 sequence send the text to the
        // library.
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    try {
        out += nlohmann::json(text).dump(-1, ' ', ensure_ascii,
                                         nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        throw ValueError("Cannot write text " + quote_text(text) +
                         " as JSON: " + library_message(e));
    }
}

void append_real(std::string& out, double d) {
    // NaN and the infinities have no JSON form, so they are refused rather than written.
    if (!std::isfinite(d))
        throw ValueError("Cannot write " + Value(d).str() +
                         " as JSON: out of range float values are not JSON compliant");
    out += nlohmann::json(d).dump();
}

[[noreturn]] void not_serializable(const Value& value) {
    throw TypeError("Object of type " + value.type_name() + " is not JSON serializable");
}

// JSON object keys are texts; simple scalars are written as their JSON text.
std::string key_text(const Value& key) {
    // A non-text key becomes the text its value would have in JSON, so the Int key 3 becomes "3".
    // Decimals, lists, maps and every other type fall to the default case and are refused.
    switch (key.type()) {
        case Value::Type::Text:
            return key.as_text();
        case Value::Type::Null:
            return "null";
        case Value::Type::Bool:
            return key.as_bool() ? "true" : "false";
        case Value::Type::Int:
            return std::to_string(key.as_int());
        case Value::Type::Real: {
            std::string out;
            // Reuses append_real, so a non-finite real key is refused just as a value would be.
            append_real(out, key.as_real());
            return out;
        }
        default:
            throw TypeError("keys must be str, int, float, bool or None, not " + key.type_name());
    }
}

}  // namespace

std::string DecimalJsonEncoder::encode(const Value& value) const {
    std::string out;
    encode_into(out, value, 0);
    return out;
}

void DecimalJsonEncoder::encode_into(std::string& out, const Value& value, int depth) const {
    // Scalars are written in full and return here; only lists and maps go on to the container code
    // below.
    switch (value.type()) {
        case Value::Type::Null:
            out += "null";
            return;
        case Value::Type::Bool:
            out += value.as_bool() ? "true" : "false";
            return;
        case Value::Type::Int:
            out += std::to_string(value.as_int());
            return;
        case Value::Type::Real:
            append_real(out, value.as_real());
            return;
        case Value::Type::Decimal: {
            const std::string& text = value.as_decimal().text;
            // The text is written unquoted, so it must itself follow the JSON number grammar. For
            // example, "1.50" is kept with its trailing zero, while "NaN" or "1." is refused.
            if (!is_json_number(text))
                throw ValueError("Cannot write " + value.repr() + " as a JSON number");
            out += text;
            return;
        }
        case Value::Type::Text:
            append_text(out, value.as_text(), options_.ensure_ascii);
            return;
        case Value::Type::List:
        case Value::Type::Map:
            break;
        default:
            not_serializable(value);
    }

    const bool is_map = value.is_map();
    const std::size_t count = is_map ? value.as_map().size() : value.as_list().size();
    out += is_map ? '{' : '[';
    // An empty container is written as "{}" or "[]" even when indented, with no line break inside.
    if (count == 0) {
        out += is_map ? '}' : ']';
        return;
    }
    const bool indented = options_.indent.has_value();
    // A negative indent counts as 0: items still go on separate lines, only without leading
    // spaces.
    const std::size_t step = indented ? static_cast<std::size_t>(std::max(*options_.indent, 0)) : 0;
    auto line_start = [&](int level) {
        out += options_.newline;
        out.append(step * static_cast<std::size_t>(level), ' ');
    };
    bool first = true;
    auto before_item = [&] {
        // For example, indent 4 at depth 0 gives "[\n    1,\n    2\n]", while no indent gives "[1,
        // 2]".
        if (!first) out += indented ? "," : ", ";
        if (indented) line_start(depth + 1);
        first = false;
    };
    if (is_map) {
        for (const MapEntry& e : value.as_map()) {
            before_item();
            // Every key is quoted, so an Int key 3 is written as "3": followed by its value.
            append_text(out, key_text(e.key), options_.ensure_ascii);
            out += ": ";
            // depth + 1 makes a nested container indent one level further than this one.
            encode_into(out, e.value, depth + 1);
        }
    } else {
        for (const Value& item : value.as_list()) {
            before_item();
            encode_into(out, item, depth + 1);
        }
    }
    // The closing bracket goes on its own line at this container's level.
    if (indented) line_start(depth);
    out += is_map ? '}' : ']';
}

Value to_json_data(const Value& value) {
    switch (value.type()) {
        case Value::Type::Path:
            return Value(value.as_path().string());
        case Value::Type::DateTime:
            return Value(value.as_datetime().isoformat('T'));
        case Value::Type::List: {
            List items;
            items.reserve(value.as_list().size());
            for (const Value& item : value.as_list()) items.push_back(to_json_data(item));
            return Value(std::move(items));
        }
        case Value::Type::Map: {
            // Keys were distinct, but a path and a text may now read the same;
            // then the later value wins, as in any map.
            Map map;
            // The first occurrence of a text key is appended as new, and a repeat goes through
            // set, which replaces the value. Non-text keys always go through set.
            std::unordered_set<std::string> text_keys;
            for (const MapEntry& e : value.as_map()) {
                Value key = to_json_data(e.key);
                if (key.is_text() && text_keys.insert(key.as_text()).second)
                    map.append_new(std::move(key), to_json_data(e.value));
                else
                    map.set(std::move(key), to_json_data(e.value));
            }
            return Value(std::move(map));
        }
        default:
            // Every other type is returned as it is; the encoder later refuses what JSON can't
            // hold.
            return value;
    }
}

std::string dumps(const Value& value, const DumpOptions& options) {
    // Conversion runs before encoding, so paths and date-times reach the encoder as text in keys
    // and values alike.
    return DecimalJsonEncoder(options).encode(to_json_data(value));
}

void dump(const Value& value, std::ostream& stream, const DumpOptions& options) {
    // The whole text is built in memory first, so nothing reaches the stream when encoding throws.
    stream << dumps(value, options);
}

}  // namespace brix::json
