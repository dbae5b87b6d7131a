// The converter between records and JSON-ready data (brix::Value maps keyed
// by field name, in field order). Reading is strict: every field must be
// there and no other key may be.
#pragma once

#include <optional>
#include <string>

#include "brix/errors/error.h"
#include "brix/resources/rel_path.h"
#include "brix/value/value.h"
#include "valdex/manifest/installer_manifest.h"
#include "valdex/manifest/manifest.h"

namespace valdex {

// Data that does not fit its record. `location` names the place inside the
// record ("Manifest.binaries['bin/a.dll'].mtime"), `reason` what is wrong;
// the cause is the fault of a hook or value type, when one reported it.
class ConversionError : public brix::ValueError {
  public:
    ConversionError(std::string location, std::string reason, std::exception_ptr cause = nullptr);
    const std::string& location() const { return location_; }
    const std::string& reason() const { return reason_; }
    // The same fault seen from one level further out (`outer` goes in front).
    ConversionError within(const std::string& outer) const;
    std::string type_name() const override { return "ConversionError"; }

  private:
    std::string location_;
    std::string reason_;
};

// Hooks for the value types that JSON has no kind for.
brix::Value unstructure_rel_path(const brix::RelPath& path);
// The RelPath of a text; anchored paths are refused.
brix::RelPath structure_rel_path(const brix::Value& value);
// "2024-03-05 14:07:09.120000+01:00"; no fraction when the microseconds are 0.
brix::Value unstructure_datetime_as_iso(const brix::DateTime& time);
// Reads ISO 8601 text ("T" or a blank between date and time, optional
// fraction and offset). Anything but a text is a brix::TypeError
// "Cannot parse int (=5) as datetime"; text that is no date-time a
// ConversionError.
brix::DateTime structure_datetime_from_iso(const brix::Value& value);

// Records to JSON-ready data.
brix::Value unstructure(const AppVersion& version);
brix::Value unstructure(const FileInfo& info);
brix::Value unstructure(const FileInfos& infos);
brix::Value unstructure(const std::optional<ArchiveType>& type);
brix::Value unstructure(const Manifest& manifest);
brix::Value unstructure(const installer::Manifest& manifest);

// JSON-ready data to a record; throws ConversionError whose location starts
// with the record's name ("Manifest.app_version.major").
template <typename T>
T structure(const brix::Value& value);

template <>
AppVersion structure<AppVersion>(const brix::Value& value);
template <>
FileInfo structure<FileInfo>(const brix::Value& value);
template <>
FileInfos structure<FileInfos>(const brix::Value& value);
template <>
std::optional<ArchiveType> structure<std::optional<ArchiveType>>(const brix::Value& value);
template <>
Manifest structure<Manifest>(const brix::Value& value);
template <>
installer::Manifest structure<installer::Manifest>(const brix::Value& value);

}  // namespace valdex
