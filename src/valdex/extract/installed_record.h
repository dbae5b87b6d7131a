// The record of what was installed in a destination directory: the
// application, its version and every file with the size, hash and time it
// was installed with, kept in DEST_DIR/.valdex-installed.json in the layout
// of the installer's manifest (installer::Manifest). Upgrades and uninstall
// go by it, but it is never trusted for safety: its paths must pass the
// manifest's checks, a record that does not (or is not whole) counts as
// none and is written anew by the next extract, and whatever is removed is
// looked at through the destination's directory handles first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "valdex/extract/payload.h"
#include "valdex/manifest/app_version.h"
#include "valdex/manifest/file_infos.h"
#include "valdex/manifest/installer_manifest.h"

namespace valdex {

// A record bigger than this is not read: it would be one of millions of files.
inline constexpr std::uint64_t MAX_RECORD_SIZE = 256 * 1024 * 1024;

// What a destination holds under the record's name.
struct FoundRecord {
    bool found = false;                 // something is there
    std::string text;                   // the file's bytes
    std::optional<std::string> damage;  // why what is there is not taken as a record
};

// The bytes of the record in `dest_dir` (absolute; links in its own path are
// followed), read through the directory's handle: a link in the record's
// place is not followed. Something there that is not a regular file, is
// larger than MAX_RECORD_SIZE or can't be read is damaged. Throws nothing
// for what it finds.
FoundRecord find_installed_record(const std::filesystem::path& dest_dir);

// The record `found` holds: nothing when there is none, or when it is
// damaged (then with the reason in `found.damage`): its text is not the
// record's JSON, or it lists a path that the manifest's checks refuse
// (check_installable, below `dest_dir`).
std::optional<installer::Manifest> parse_installed_record(FoundRecord& found,
                                                          const std::filesystem::path& dest_dir);

// find_installed_record and parse_installed_record in one.
std::optional<installer::Manifest> read_installed_record(const std::filesystem::path& dest_dir,
                                                         FoundRecord& found);

// Whether the record in `dest_dir` lists just what the manifest of the
// bytes `manifest` lists, for `app_name` `version`: whether it is the record
// written from that manifest. Compares bytes as they are read, a piece at a
// time from both, reading neither as JSON, so that a run with nothing to do
// costs no more than one more file read; a manifest laid out otherwise than
// the packer writes it never matches. Throws nothing.
bool records_manifest(const std::filesystem::path& dest_dir, const ManifestBytes& manifest,
                      const std::string& app_name, const AppVersion& version);

// The record of `binaries`, installed as `app_name` `version`, as it is written.
std::string record_text(const std::string& app_name, const AppVersion& version,
                        const FileInfos& binaries);

// Makes `text` the record in the existing directory `dest_dir`,
// crash-safely (brix::os::ReplacementFile). Throws brix::os::OsError.
void write_installed_record(const std::filesystem::path& dest_dir, const std::string& text);

// Removes the record from `dest_dir`; false when there is none. Throws
// brix::os::OsError.
bool remove_installed_record(const std::filesystem::path& dest_dir);

// The record's path, for messages.
std::filesystem::path installed_record_path(const std::filesystem::path& dest_dir);

}  // namespace valdex
