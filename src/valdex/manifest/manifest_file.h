// Reading and writing a record as a whole manifest file.
#pragma once

#include <filesystem>
#include <string>

#include "brix/errors/error.h"
#include "brix/os/utf8_path.h"
#include "brix/resources/file_text.h"
#include "brix/value/value.h"
#include "valdex/manifest/json_io.h"
#include "valdex/manifest/manifest_reader.h"

namespace valdex::detail {

// The record of type T in `manifest_file`; any failure becomes the cause of
// a brix::ValueError that names the file.
template <typename T>
T read_record_file(const std::filesystem::path& manifest_file) {
    try {
        return read_record<T>(manifest_file);
    } catch (...) {
        throw brix::ValueError(
            "Cannot read manifest file " + brix::quote_text(brix::os::path_utf8(manifest_file)),
            std::current_exception());
    }
}

// Makes `to_json(record)` the whole content of `manifest_file`.
template <typename T>
void write_record_file(const std::filesystem::path& manifest_file, const T& record) {
    brix::resources::write_file_text(manifest_file, to_json(record));
}

}  // namespace valdex::detail
