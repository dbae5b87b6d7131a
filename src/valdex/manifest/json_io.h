// Records as manifest-file JSON text: indented by 4, CR LF line ends, no
// final line break, pure ASCII (other characters as lower-case "\u" escapes).
#pragma once

#include <string>
#include <string_view>

#include "brix/json/json.h"
#include "valdex/manifest/converter.h"

namespace valdex {

// `data` as manifest-file JSON text.
std::string to_json(const brix::Value& data);

// A record (or any value `unstructure` takes) as manifest-file JSON text.
template <typename T>
std::string to_json(const T& record) {
    return to_json(unstructure(record));
}

// JSON text parsed strictly (numbers with a fraction as reals, a key given
// twice refused) into data.
brix::Value parse_json_data(std::string_view json_str);

// The record of type T in `json_str`. Throws brix::ValueError for text that
// is not JSON, ConversionError for data that does not fit T.
template <typename T>
T from_json(std::string_view json_str) {
    return structure<T>(parse_json_data(json_str));
}

}  // namespace valdex
