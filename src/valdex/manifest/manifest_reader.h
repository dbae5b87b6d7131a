// Reading a manifest straight from its JSON text into its record, as the
// parser meets the text: no Value tree of the whole document is built, and
// a file is read a piece at a time, so a manifest of a million files costs
// little more than its records. It accepts and refuses exactly the texts the
// converter does from a tree (structure<T>(parse_json_data(text))), with the
// same errors: a fault of the JSON text itself wins over a record's, and of
// a record's faults the one the converter meets first is reported.
#pragma once

#include <filesystem>
#include <string_view>

namespace valdex {

// The record of type T (Manifest or installer::Manifest) in `json_text`.
// Throws brix::ValueError for text that is not JSON, ConversionError for
// data that does not fit T.
template <typename T>
T read_record(std::string_view json_text);

// The same from the file `path`; also throws brix::os::OsError when the
// file can't be read.
template <typename T>
T read_record(const std::filesystem::path& path);

}  // namespace valdex
