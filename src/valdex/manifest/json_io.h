// Records as manifest-file JSON text: indented by 4, CR LF line ends, no
// final line break, pure ASCII (other characters as lower-case "\u" escapes).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "brix/json/json.h"
#include "valdex/manifest/converter.h"
#include "valdex/manifest/manifest_reader.h"

namespace valdex {

// How manifest files are read: numbers with a fraction as reals, a key
// given twice in one object refused.
inline constexpr brix::json::LoadOptions LOAD_OPTIONS{
    .reals = brix::json::Reals::Double, .duplicate_keys = brix::json::DuplicateKeys::Refuse};

// `data` as manifest-file JSON text.
std::string to_json(const brix::Value& data);

// A record (or any value `unstructure` takes) as manifest-file JSON text.
template <typename T>
std::string to_json(const T& record) {
    return to_json(unstructure(record));
}

// JSON text parsed as LOAD_OPTIONS say into data.
brix::Value parse_json_data(std::string_view json_str);

// The record of type T in `json_str`. Throws brix::ValueError for text that
// is not JSON, ConversionError for data that does not fit T. A manifest is
// read straight from the text (manifest_reader.h), anything else through
// its data.
template <typename T>
T from_json(std::string_view json_str) {
    if constexpr (std::is_same_v<T, Manifest> || std::is_same_v<T, installer::Manifest>)
        return read_record<T>(json_str);
    else
        return structure<T>(parse_json_data(json_str));
}

}  // namespace valdex
