#include "valdex/extract/installation.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "brix/os/os_error.h"
#include "brix/os/utf8_path.h"
#include "brix/text/printable.h"
#include "valdex/archive/destination_tree.h"
#include "valdex/extract/file_check.h"
#include "valdex/extract/removal.h"
#include "valdex/extract/report.h"

namespace fs = std::filesystem;

namespace valdex {

namespace {

// The keys (place_key) of the directories that `files` are in.
std::unordered_set<std::string> directories_of(const FileInfos& files) {
    std::unordered_set<std::string> directories;
    for (const auto& [listed, info] : files) {
        const brix::RelPath path = listed;
        brix::RelPath directory;
        for (std::size_t i = 0; i + 1 < path.parts().size(); ++i) {
            directory = directory / path.parts()[i];
            directories.insert(place_key(directory));
        }
    }
    return directories;
}

// The size of the manifest of `bytes`, when it can be had.
std::optional<std::uint64_t> manifest_size(const ManifestBytes* bytes) {
    if (!bytes) return std::nullopt;
    try {
        return bytes->size();
    } catch (const brix::os::OsError&) {
        return std::nullopt;
    }
}

}  // namespace

Installation::Installation(const fs::path& dest_dir, const Manifest& manifest,
                           const ManifestBytes* bytes)
    : dest_dir_(dest_dir), manifest_(manifest), room_(dest_dir) {
    // A record that lists just what the manifest does, as after every
    // complete install, is known by its bytes; only another is read whole.
    recorded_complete_ =
        bytes && records_manifest(dest_dir, *bytes, manifest.app_name, manifest.app_version);
    FoundRecord found;
    if (!recorded_complete_) {
        found = find_installed_record(dest_dir);
        on_disk_ = found.text;
        recorded_complete_ = found.found && !found.damage && found.text == complete_text();
        if (!recorded_complete_) previous_ = parse_installed_record(found, dest_dir);
    }
    if (found.damage)
        warning("The record of installed files " +
                brix::os::path_utf8(installed_record_path(dest_dir)) + " is damaged (" +
                brix::text::printable(*found.damage) +
                "): nothing is removed by it, and it is written anew.");
    if (previous_) {
        std::unordered_set<std::string> listed;
        for (const auto& [path, info] : manifest.binaries) listed.insert(place_key(path));
        for (const auto& [path, info] : previous_->binaries)
            if (!listed.contains(place_key(path))) obsolete_.add(path, info);
        upgrade_ = previous_->parent_app == manifest.app_name;
        if (!upgrade_ && !obsolete_.empty()) {
            leftover_ = obsolete_;
            warning("The destination holds " + counted(obsolete_.size(), "file") + " of " +
                    previous_->parent_app + " " + previous_->app_version.full() + " that " +
                    manifest.app_name + " does not have: they are left in place.");
        }
    }
    // The record is about as large as the manifest; every file written
    // anew, in a directory of its own.
    const std::optional<std::uint64_t> manifest_bytes = manifest_size(bytes);
    record_size_ = (manifest_bytes ? *manifest_bytes : complete_text().size()) + 1024;
    whole_payload_ = room_.footprint(record_size_);
    for (const auto& [path, info] : manifest.binaries) {
        const std::string_view text = path.text();
        const auto depth = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '/'));
        whole_payload_ +=
            room_.footprint(static_cast<std::uint64_t>(info.size)) + depth * room_.block_size();
    }
}

const std::string& Installation::complete_text() const {
    if (!complete_)
        complete_ = record_text(manifest_.app_name, manifest_.app_version, manifest_.binaries);
    return *complete_;
}

bool Installation::may_decode_early() const {
    return room_.writable() && room_.holds(whole_payload_);
}

const FileInfo* Installation::installed_entry(ListedPath path) const {
    if (previous_) return previous_->binaries.find(path);
    return recorded_complete_ ? manifest_.binaries.find(path) : nullptr;
}

std::uint64_t Installation::room_needed(const FileInfos& to_write) const {
    // A file replaced coexists with its temporary until the rename, and the
    // space of the files replaced earlier is free again by then: the most a
    // run holds at once is what it adds, plus the new part of the largest
    // file replaced.
    const std::vector<std::uint64_t> present = present_sizes(dest_dir_, to_write);
    std::uint64_t growth = 0, coexisting = 0;
    std::size_t i = 0;
    for (const auto& [path, info] : to_write) {
        const std::uint64_t written = room_.footprint(static_cast<std::uint64_t>(info.size));
        const std::uint64_t replaced = room_.footprint(present[i++]);
        if (written > replaced) growth += written - replaced;
        coexisting = std::max(coexisting, std::min(written, replaced));
    }
    return growth + coexisting + directories_of(to_write).size() * room_.block_size() +
           room_.footprint(record_size_);
}

void Installation::prepare(const FileInfos& to_write) {
    const bool removes = upgrade_ && !obsolete_.empty();
    if (to_write.empty() && !removes) return;
    room_.check_writable();
    if (!to_write.empty() && !may_decode_early()) room_.check_holds(room_needed(to_write));
    const DestinationTree made(dest_dir_);  // a user error when it can't be made
    if (removes) remove_obsolete();
    // A record of just these files stays as it is, whatever is written.
    if (to_write.empty() || recorded_complete_) return;
    // Until a file is written, what its place holds is what was installed there.
    FileInfos ahead;
    for (const auto& [path, info] : manifest_.binaries) {
        const FileInfo* installed = to_write.find(path) ? installed_entry(path) : nullptr;
        ahead.add(path, installed ? *installed : info);
    }
    write_record(record_with(ahead));
}

void Installation::finish(const FileInfos& bad) {
    if (recorded_complete_) return;  // what is not right still holds what was installed
    if (bad.empty() && leftover_.empty()) return write_record(complete_text());
    FileInfos now;
    for (const auto& [path, info] : manifest_.binaries) {
        if (!bad.find(path))
            now.add(path, info);
        else if (const FileInfo* installed = installed_entry(path))
            now.add(path, *installed);  // the run could not replace it
    }
    write_record(record_with(now));
}

std::string Installation::record_with(const FileInfos& binaries) const {
    if (leftover_.empty()) return record_text(manifest_.app_name, manifest_.app_version, binaries);
    FileInfos all = binaries;
    for (const auto& [path, info] : leftover_) all.add(path, info);
    return record_text(manifest_.app_name, manifest_.app_version, all);
}

void Installation::write_record(const std::string& text) {
    if (text == on_disk_) return;
    try {
        write_installed_record(dest_dir_, text);
        on_disk_ = text;
    } catch (const brix::os::OsError& e) {
        if (brix::os::is_not_found(e.code().value()) && !fs::exists(dest_dir_))
            return;  // nothing was installed: nothing to record
        warning("Cannot write the record of installed files " +
                brix::os::path_utf8(installed_record_path(dest_dir_)) + ": " + e.reason());
    }
}

void Installation::remove_obsolete() {
    const std::string product = manifest_.app_name + " " + manifest_.app_version.full();
    const std::unordered_set<std::string> keep = directories_of(manifest_.binaries);
    const Removal removal = remove_installed(dest_dir_, obsolete_, {.keep_directories = &keep});
    if (!removal.removed.empty()) {
        info("Removed " + counted(removal.removed.size(), "file") + " that " + product +
             " no longer has.");
    }
    const std::string no_longer = " that " + product + " no longer has";
    warn_of_kept(removal, no_longer);
    if (!removal.failed.empty()) {
        std::vector<std::string> paths, reasons;
        for (const auto& [path, reason] : removal.failed) {
            paths.push_back(path.str());
            reasons.push_back(reason);
        }
        warning(report_with_reasons("Could not remove", paths, no_longer + ":", reasons));
        // Still installed: listed until a later run removes them.
        for (const auto& [path, reason] : removal.failed)
            if (const FileInfo* info = obsolete_.find(path)) leftover_.add(path, *info);
    }
}

}  // namespace valdex
