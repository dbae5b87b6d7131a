// One extract run's dealings with the destination around the archive
// engine: the room to write there, looked at before any work; the record of
// what was installed, read first and written anew whenever it changes; and,
// on an upgrade, the removal of the files that the new version no longer
// has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brix/room/room.h"
#include "valdex/extract/installed_record.h"
#include "valdex/extract/payload.h"
#include "valdex/manifest/manifest.h"

namespace valdex {

class Installation {
  public:
    // Reads the record in `dest_dir` (absolute; a damaged one is a warning
    // and counts as none) and looks at the room there. `manifest` must
    // outlive this; `bytes`, where its bytes are, lets a record written
    // from it be known without reading it as JSON.
    Installation(const std::filesystem::path& dest_dir, const Manifest& manifest,
                 const ManifestBytes* bytes = nullptr);

    // Whether the archive may be decoded while the files in place are still
    // being checked: the destination may be written and has room for the
    // whole payload, so that whatever the check finds, the run will not be
    // refused for want of room.
    bool may_decode_early() const;

    // To be called once the files to be written are known (`to_write`, in
    // manifest order; all of them for an archive that is unpacked whole), before
    // anything is written. When anything is to be written or removed: throws
    // brix::UserError "Cannot write to ..." or "Not enough free space in
    // ..." when the destination can't be written or lacks the room; makes
    // the destination; removes, on an upgrade, the files the new version no
    // longer has that are still as installed (those changed since are kept
    // and named); and records, ahead of the writing, what will be installed,
    // so that a run killed halfway leaves a record that still holds.
    void prepare(const FileInfos& to_write);

    // Records what is installed once the writing is done, `bad` being the
    // files that are still not right. A record that can't be written is a
    // warning.
    void finish(const FileInfos& bad = {});

  private:
    // The record that lists `binaries` (manifest order) and what an earlier
    // installation left that is still to be dealt with.
    std::string record_with(const FileInfos& binaries) const;
    // The record of a complete install, made on first use.
    const std::string& complete_text() const;
    // Writes the record `text` unless the destination holds it already.
    void write_record(const std::string& text);
    // The bytes that writing `to_write` takes at most at any moment.
    std::uint64_t room_needed(const FileInfos& to_write) const;
    // The entry of `path` in the record found, when there is one.
    const FileInfo* installed_entry(ListedPath path) const;
    void remove_obsolete();

    std::filesystem::path dest_dir_;
    const Manifest& manifest_;
    brix::Room room_;
    std::optional<installer::Manifest> previous_;  // the record found, when it is sound
    std::string on_disk_;                          // the record's text as it stands
    mutable std::optional<std::string> complete_;  // the record of a complete install
    bool recorded_complete_ = false;               // the record found lists just the manifest
    std::uint64_t record_size_ = 0;                // about what the record takes
    std::uint64_t whole_payload_ = 0;              // room for every file written anew
    FileInfos obsolete_;    // what `previous_` lists and the manifest does not
    bool upgrade_ = false;  // `previous_` is of the same application: its obsolete files go
    FileInfos
        leftover_;  // obsolete files that stay listed: not of this application, or not removable
};

}  // namespace valdex
