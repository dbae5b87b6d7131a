// The records of a manifest file field by field: their keys, in the order
// the file writes them and reading checks them, and how each value is read.
// The converter (from a Value tree) and the manifest reader (from the
// parser's events) both go by these, so that they accept and refuse the
// same texts with the same messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "brix/value/value.h"
#include "valdex/manifest/converter.h"

namespace valdex::detail {

template <typename Record>
struct Field {
    const char* key;
    // Reads `value` into its field of `record`. Throws ConversionError, or
    // another brix::Error, when the value does not fit.
    void (*read)(Record& record, const brix::Value& value);
};

// The fields of each record (AppVersion, FileInfo, Manifest,
// installer::Manifest), and its name at the start of error locations.
template <typename Record>
std::span<const Field<Record>> record_fields();
template <typename Record>
const char* record_name();

template <>
std::span<const Field<AppVersion>> record_fields<AppVersion>();
template <>
std::span<const Field<FileInfo>> record_fields<FileInfo>();
template <>
std::span<const Field<Manifest>> record_fields<Manifest>();
template <>
std::span<const Field<installer::Manifest>> record_fields<installer::Manifest>();
template <>
const char* record_name<AppVersion>();
template <>
const char* record_name<FileInfo>();
template <>
const char* record_name<Manifest>();
template <>
const char* record_name<installer::Manifest>();

// The record in `value`, read field by field in the record's order: the
// first field that is missing or does not read is the fault, then a key that
// the record does not have. Throws ConversionError located within the record.
template <typename Record>
Record record_from(const brix::Value& value);

// The faults of a record as a whole.
ConversionError missing_key(const char* key);
ConversionError extra_key(const brix::Value& key);

// Inside a catch block: rethrows the error being handled as seen from one
// level further out, `segment` (".field" or "['key']") going in front of its
// location; a brix::Error that is no ConversionError becomes one caused by
// it. Other exceptions are rethrown as they are.
[[noreturn]] void rethrow_at(const std::string& segment);

// The location segment of the "binaries" member `key`: "['bin/a.dll']".
std::string member_segment(const brix::Value& key);

// Adds the size of one more file to `total`, refusing a sum beyond 64 bits
// (what is to be written, and progress, are counted in 64 bits).
void count_size(std::int64_t& total, std::int64_t size);

}  // namespace valdex::detail
