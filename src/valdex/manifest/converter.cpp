/*
 * Converts manifest records to and from brix::Value maps. Writing builds each map field by field
 * through the unstructure overloads and the hooks for paths and date-times. Reading goes through
 * structure<T>, which puts the record's name in front of record_from. record_from reads the keys
 * of the record's Field table in table order, each through its lambda, and then refuses any key
 * that is not in the table. Each nesting level catches a fault and throws it again with its own
 * segment in front, so the location is built from the record name followed by ".field" and "[key]"
 * segments.
 */
#include "valdex/manifest/converter.h"

#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "valdex/manifest/record_fields.h"

namespace valdex {

using brix::DateTime;
using brix::Map;
using brix::MapEntry;
using brix::RelPath;
using brix::Value;

// With an empty location the message is the reason alone; otherwise the two are joined by ": ", as
// in "Manifest.app_version.major: expected int, got ...".
ConversionError::ConversionError(std::string location, std::string reason, std::exception_ptr cause)
    : brix::ValueError(location.empty() ? reason : location + ": " + reason, std::move(cause)),
      location_(std::move(location)),
      reason_(std::move(reason)) {}

// The reason and the cause are kept, so the hook's original fault survives every re-wrap. For
// example, ".major" seen within ".app_version" becomes ".app_version.major".
ConversionError ConversionError::within(const std::string& outer) const {
    return ConversionError(outer + location_, reason_, cause());
}

namespace detail {

// Must run inside a catch handler, because the bare throw rethrows the exception being handled so
// it can be sorted by type. ConversionError is caught first so that its location is extended
// rather than wrapped again. Exceptions that are not brix errors pass through unchanged.
void rethrow_at(const std::string& segment) {
    try {
        throw;
    } catch (const ConversionError& e) {
        throw e.within(segment);
    } catch (const brix::Error& e) {
        throw ConversionError(segment, e.message(), std::current_exception());
    }
}

// The location is empty because record_from throws this outside any at() call, so the reported
// location stops at the record that lacks the key.
ConversionError missing_key(const char* key) {
    return ConversionError("", "missing key " + brix::quote_text(key));
}

ConversionError extra_key(const Value& key) {
    return ConversionError("", "extra key " + key.repr());
}

std::string member_segment(const Value& key) {
    return "[" + key.repr() + "]";
}

// The test is written as size > max - total so that nothing overflows before the comparison. It
// relies on both values being non-negative, which to_size ensures. For example, with total = max -
// 10, a size of 11 throws and a size of 10 brings total to exactly max.
void count_size(std::int64_t& total, std::int64_t size) {
    if (size > std::numeric_limits<std::int64_t>::max() - total)
        throw ConversionError("", "the sizes of the files add up to more than " +
                                      std::to_string(std::numeric_limits<std::int64_t>::max()) +
                                      " bytes");
    total += size;
}

}  // namespace detail

namespace {

using detail::Field;

// Runs `convert`, placing any fault it reports at `segment` (".field" or
// "['key']"). Faults of the hooks and value types become ConversionErrors
// caused by them.
template <typename Convert>
auto at(const std::string& segment, Convert&& convert) -> decltype(convert()) {
    // Only brix::Error is caught, so other exceptions leave without a location. The return type
    // follows convert(), which lets both void and value-returning lambdas pass through.
    try {
        return convert();
    } catch (const brix::Error&) {
        detail::rethrow_at(segment);
    }
}

// Gives the type name followed by the value's repr in parentheses, for "expected X, got ..."
// messages.
std::string describe(const Value& value) {
    return value.type_name() + " (" + value.repr() + ")";
}

[[noreturn]] void wrong_kind(const char* expected, const Value& value) {
    throw ConversionError("", std::string("expected ") + expected + ", got " + describe(value));
}

std::int64_t to_int(const Value& value) {
    if (!value.is_int()) wrong_kind("int", value);
    return value.as_int();
}

const std::string& to_text(const Value& value) {
    if (!value.is_text()) wrong_kind("str", value);
    return value.as_text();
}

// Null becomes nullopt, and any other value that is not text is refused as "expected str".
std::optional<std::string> to_optional_text(const Value& value) {
    if (value.is_null()) return std::nullopt;
    return to_text(value);
}

// Zero is accepted; a negative size is refused with its repr.
std::int64_t to_size(const Value& value) {
    const std::int64_t size = to_int(value);
    if (size < 0) throw ConversionError("", "a size can't be negative (" + value.repr() + ")");
    return size;
}

// Each entry is converted inside at("[key]"), so a bad fingerprint, a key that is not text, a
// total size that overflows, or a repeated path (add throws brix::ValueError) is reported at that
// entry. Entries keep the order of the map.
FileInfos file_infos_from(const Value& value) {
    if (!value.is_map()) wrong_kind("an object", value);
    FileInfos infos;
    std::int64_t total = 0;
    for (const MapEntry& e : value.as_map()) {
        at(detail::member_segment(e.key), [&] {
            FileInfo info = detail::record_from<FileInfo>(e.value);
            detail::count_size(total, info.size);
            infos.add(structure_rel_path(e.key), std::move(info));
        });
    }
    return infos;
}

// Null means no archive type. Text is matched against the archive type names, and any other value
// is refused as "expected str".
std::optional<ArchiveType> archive_type_from(const Value& value) {
    if (value.is_null()) return std::nullopt;
    if (const auto type = archive_type_named(to_text(value))) return type;
    throw ConversionError("", value.repr() + " is not a valid ArchiveType");
}

// The table order is the order in which record_from reads keys and reports the first missing one.
// The unstructure overloads write their keys separately, so a field added here must be added there
// too.
constexpr Field<AppVersion> APP_VERSION_FIELDS[] = {
    {"major", [](AppVersion& r, const Value& v) { r.major = to_int(v); }},
    {"minor", [](AppVersion& r, const Value& v) { r.minor = to_int(v); }},
    {"patch", [](AppVersion& r, const Value& v) { r.patch = to_optional_text(v); }},
};

constexpr Field<FileInfo> FILE_INFO_FIELDS[] = {
    {"size", [](FileInfo& r, const Value& v) { r.size = to_size(v); }},
    {"hash", [](FileInfo& r, const Value& v) { r.hash = ContentHash(to_text(v)); }},
    {"mtime", [](FileInfo& r, const Value& v) { r.mtime = structure_datetime_from_iso(v); }},
};

constexpr Field<Manifest> MANIFEST_FIELDS[] = {
    {"app_name", [](Manifest& r, const Value& v) { r.app_name = to_text(v); }},
    {"app_version",
     [](Manifest& r, const Value& v) { r.app_version = detail::record_from<AppVersion>(v); }},
    {"archive_file", [](Manifest& r, const Value& v) { r.archive_file = structure_rel_path(v); }},
    {"archive_type", [](Manifest& r, const Value& v) { r.archive_type = archive_type_from(v); }},
    {"binaries", [](Manifest& r, const Value& v) { r.binaries = file_infos_from(v); }},
};

constexpr Field<installer::Manifest> INSTALLER_MANIFEST_FIELDS[] = {
    {"parent_app", [](installer::Manifest& r, const Value& v) { r.parent_app = to_text(v); }},
    {"app_version", [](installer::Manifest& r,
                       const Value& v) { r.app_version = detail::record_from<AppVersion>(v); }},
    {"binaries", [](installer::Manifest& r, const Value& v) { r.binaries = file_infos_from(v); }},
};

// `record` becomes the first segment and has no leading dot, so every location starts with the
// record's name.
template <typename Convert>
auto named(const char* record, Convert&& convert, const Value& value) {
    return at(record, [&] { return convert(value); });
}

template <typename Record>
Record named_record(const Value& value) {
    return named(detail::record_name<Record>(), detail::record_from<Record>, value);
}

}  // namespace

Value unstructure_rel_path(const RelPath& path) {
    return Value(path.str());
}

RelPath structure_rel_path(const Value& value) {
    return RelPath(to_text(value));
}

Value unstructure_datetime_as_iso(const DateTime& time) {
    return Value(time.isoformat(' '));
}

// Text that is not a date-time gives a ConversionError with an empty location. A value that is not
// text gives a brix::TypeError, which becomes a ConversionError only when the call runs inside
// at().
DateTime structure_datetime_from_iso(const Value& value) {
    if (!value.is_text())
        throw brix::TypeError("Cannot parse " + value.type_name() + " (=" + value.repr() +
                              ") as datetime");
    const auto time = DateTime::parse_iso(value.as_text());
    if (!time) throw ConversionError("", "Invalid isoformat string: " + value.repr());
    return *time;
}

Value unstructure(const AppVersion& version) {
    return Value(
        Map({{"major", version.major}, {"minor", version.minor}, {"patch", Value(version.patch)}}));
}

Value unstructure(const FileInfo& info) {
    return Value(Map({{"size", info.size},
                      {"hash", info.hash.text()},
                      {"mtime", unstructure_datetime_as_iso(info.mtime)}}));
}

Value unstructure(const FileInfos& infos) {
    Map map;
    // FileInfos holds each path once.
    for (const auto& [path, info] : infos) map.append_new(Value(path.str()), unstructure(info));
    return Value(std::move(map));
}

Value unstructure(const std::optional<ArchiveType>& type) {
    return type ? Value(std::string(archive_type_name(*type))) : Value();
}

Value unstructure(const Manifest& manifest) {
    return Value(Map({{"app_name", manifest.app_name},
                      {"app_version", unstructure(manifest.app_version)},
                      {"archive_file", unstructure_rel_path(manifest.archive_file)},
                      {"archive_type", unstructure(manifest.archive_type)},
                      {"binaries", unstructure(manifest.binaries)}}));
}

Value unstructure(const installer::Manifest& manifest) {
    return Value(Map({{"parent_app", manifest.parent_app},
                      {"app_version", unstructure(manifest.app_version)},
                      {"binaries", unstructure(manifest.binaries)}}));
}

namespace detail {

// There are two passes. The first reads every table key in order, so a missing key throws even
// when extra keys are present. The second refuses any key that is not text equal to a table key,
// so keys that are not text count as extras. For example, {"major": 1, "minor": 2} read as an
// AppVersion reads major and minor and then throws "missing key" for patch.
template <typename Record>
Record record_from(const Value& value) {
    if (!value.is_map()) wrong_kind("an object", value);
    const Map& object = value.as_map();
    Record record;
    for (const Field<Record>& field : record_fields<Record>()) {
        const Value* field_value = object.find(Value(field.key));
        if (!field_value) throw missing_key(field.key);
        at(std::string(".") + field.key, [&] { field.read(record, *field_value); });
    }
    for (const MapEntry& e : object) {
        bool known = false;
        for (const Field<Record>& field : record_fields<Record>())
            known = known || (e.key.is_text() && e.key.as_text() == field.key);
        if (!known) throw extra_key(e.key);
    }
    return record;
}

// These explicit instantiations make record_from, which is defined only here, usable by callers
// that see only its declaration.
template AppVersion record_from<AppVersion>(const Value&);
template FileInfo record_from<FileInfo>(const Value&);
template Manifest record_from<Manifest>(const Value&);
template installer::Manifest record_from<installer::Manifest>(const Value&);

// These specializations tie each record type to its Field table, which record_from walks.
template <>
std::span<const Field<AppVersion>> record_fields<AppVersion>() {
    return APP_VERSION_FIELDS;
}
template <>
std::span<const Field<FileInfo>> record_fields<FileInfo>() {
    return FILE_INFO_FIELDS;
}
template <>
std::span<const Field<Manifest>> record_fields<Manifest>() {
    return MANIFEST_FIELDS;
}
template <>
std::span<const Field<installer::Manifest>> record_fields<installer::Manifest>() {
    return INSTALLER_MANIFEST_FIELDS;
}

// These names become the first segment of each location reported by structure<T>.
template <>
const char* record_name<AppVersion>() {
    return "AppVersion";
}
template <>
const char* record_name<FileInfo>() {
    return "FileInfo";
}
template <>
const char* record_name<Manifest>() {
    return "Manifest";
}
template <>
const char* record_name<installer::Manifest>() {
    return "installer.Manifest";
}

}  // namespace detail

template <>
AppVersion structure<AppVersion>(const Value& value) {
    return named_record<AppVersion>(value);
}
template <>
FileInfo structure<FileInfo>(const Value& value) {
    return named_record<FileInfo>(value);
}
// FileInfos and ArchiveType have no Field table, so their converter functions are named directly.
template <>
FileInfos structure<FileInfos>(const Value& value) {
    return named("FileInfos", file_infos_from, value);
}
template <>
std::optional<ArchiveType> structure<std::optional<ArchiveType>>(const Value& value) {
    return named("ArchiveType", archive_type_from, value);
}
template <>
Manifest structure<Manifest>(const Value& value) {
    return named_record<Manifest>(value);
}
template <>
installer::Manifest structure<installer::Manifest>(const Value& value) {
    return named_record<installer::Manifest>(value);
}

}  // namespace valdex
