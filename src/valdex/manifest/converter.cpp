#include "valdex/manifest/converter.h"

#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace valdex {

using brix::DateTime;
using brix::Map;
using brix::MapEntry;
using brix::RelPath;
using brix::Value;

ConversionError::ConversionError(std::string location, std::string reason, std::exception_ptr cause)
    : brix::ValueError(location.empty() ? reason : location + ": " + reason, std::move(cause)),
      location_(std::move(location)),
      reason_(std::move(reason)) {}

ConversionError ConversionError::within(const std::string& outer) const {
    return ConversionError(outer + location_, reason_, cause());
}

namespace {

// Runs `convert`, placing any fault it reports at `segment` (".field" or
// "['key']"). Faults of the hooks and value types become ConversionErrors
// caused by them.
template <typename Convert>
auto at(const std::string& segment, Convert&& convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (const ConversionError& e) {
        throw e.within(segment);
    } catch (const brix::Error& e) {
        throw ConversionError(segment, e.message(), std::current_exception());
    }
}

std::string describe(const Value& value) {
    return value.type_name() + " (" + value.repr() + ")";
}

[[noreturn]] void wrong_kind(const char* expected, const Value& value) {
    throw ConversionError("", std::string("expected ") + expected + ", got " + describe(value));
}

// The fields of one record, taken by name; keys never taken are extra.
class RecordFields {
  public:
    explicit RecordFields(const Value& value) : value_(value) {
        if (!value.is_map()) wrong_kind("an object", value);
    }

    template <typename Convert>
    auto take(const char* key, Convert&& convert)
        -> decltype(convert(std::declval<const Value&>())) {
        const Value* field = value_.as_map().find(Value(key));
        if (!field) throw ConversionError("", "missing key " + brix::quote_text(key));
        taken_.push_back(key);
        return at(std::string(".") + key, [&] { return convert(*field); });
    }

    // Refuses a key that the record does not have.
    void finish() const {
        for (const MapEntry& e : value_.as_map()) {
            bool known = false;
            for (const std::string_view key : taken_)
                known = known || (e.key.is_text() && e.key.as_text() == key);
            if (!known) throw ConversionError("", "extra key " + e.key.repr());
        }
    }

  private:
    const Value& value_;
    std::vector<std::string_view> taken_;
};

std::int64_t to_int(const Value& value) {
    if (!value.is_int()) wrong_kind("int", value);
    return value.as_int();
}

std::string to_text(const Value& value) {
    if (!value.is_text()) wrong_kind("str", value);
    return value.as_text();
}

std::optional<std::string> to_optional_text(const Value& value) {
    if (value.is_null()) return std::nullopt;
    return to_text(value);
}

// Structuring without the record's name in front, for nesting.
AppVersion app_version_from(const Value& value) {
    RecordFields fields(value);
    AppVersion version;
    version.major = fields.take("major", to_int);
    version.minor = fields.take("minor", to_int);
    version.patch = fields.take("patch", to_optional_text);
    fields.finish();
    return version;
}

FileInfo file_info_from(const Value& value) {
    RecordFields fields(value);
    FileInfo info;
    info.size = fields.take("size", [](const Value& v) {
        const std::int64_t size = to_int(v);
        if (size < 0) throw ConversionError("", "a size can't be negative (" + v.repr() + ")");
        return size;
    });
    info.hash = fields.take("hash", to_text);
    info.mtime = fields.take("mtime", structure_datetime_from_iso);
    fields.finish();
    return info;
}

FileInfos file_infos_from(const Value& value) {
    if (!value.is_map()) wrong_kind("an object", value);
    FileInfos infos;
    // Totals of sizes (what is to be written, progress) must fit in 64 bits.
    std::int64_t total = 0;
    for (const MapEntry& e : value.as_map()) {
        at("[" + e.key.repr() + "]", [&] {
            FileInfo info = file_info_from(e.value);
            if (info.size > std::numeric_limits<std::int64_t>::max() - total)
                throw ConversionError(
                    "", "the sizes of the files add up to more than " +
                            std::to_string(std::numeric_limits<std::int64_t>::max()) + " bytes");
            total += info.size;
            infos.add(structure_rel_path(e.key), std::move(info));
        });
    }
    return infos;
}

std::optional<ArchiveType> archive_type_from(const Value& value) {
    if (value.is_null()) return std::nullopt;
    const std::string name = to_text(value);
    if (const auto type = archive_type_named(name)) return type;
    throw ConversionError("", value.repr() + " is not a valid ArchiveType");
}

Manifest manifest_from(const Value& value) {
    RecordFields fields(value);
    Manifest manifest;
    manifest.app_name = fields.take("app_name", to_text);
    manifest.app_version = fields.take("app_version", app_version_from);
    manifest.archive_file = fields.take("archive_file", structure_rel_path);
    manifest.archive_type = fields.take("archive_type", archive_type_from);
    manifest.binaries = fields.take("binaries", file_infos_from);
    fields.finish();
    return manifest;
}

installer::Manifest installer_manifest_from(const Value& value) {
    RecordFields fields(value);
    installer::Manifest manifest;
    manifest.parent_app = fields.take("parent_app", to_text);
    manifest.app_version = fields.take("app_version", app_version_from);
    manifest.binaries = fields.take("binaries", file_infos_from);
    fields.finish();
    return manifest;
}

template <typename Convert>
auto named(const char* record, Convert&& convert, const Value& value) {
    return at(record, [&] { return convert(value); });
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
                      {"hash", info.hash},
                      {"mtime", unstructure_datetime_as_iso(info.mtime)}}));
}

Value unstructure(const FileInfos& infos) {
    Map map;
    // FileInfos holds each path once.
    for (const auto& [path, info] : infos)
        map.append_new(unstructure_rel_path(path), unstructure(info));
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

template <>
AppVersion structure<AppVersion>(const Value& value) {
    return named("AppVersion", app_version_from, value);
}
template <>
FileInfo structure<FileInfo>(const Value& value) {
    return named("FileInfo", file_info_from, value);
}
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
    return named("Manifest", manifest_from, value);
}
template <>
installer::Manifest structure<installer::Manifest>(const Value& value) {
    return named("installer.Manifest", installer_manifest_from, value);
}

}  // namespace valdex
