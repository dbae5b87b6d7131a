/*
 * Encodes values as manifest JSON with fixed encoder settings, and parses JSON text with the
 * shared LOAD_OPTIONS.
 */
#include "valdex/manifest/json_io.h"

namespace valdex {

std::string to_json(const brix::Value& data) {
    return brix::json::DecimalJsonEncoder({.indent = 4, .ensure_ascii = true, .newline = "\r\n"})
        .encode(data);
}

brix::Value parse_json_data(std::string_view json_str) {
    return brix::json::loads(json_str, LOAD_OPTIONS);
}

}  // namespace valdex
