/*
 * Takes an installation away using only its record of installed files: the record is read, its
 * files are removed, and the record is deleted last, so a run stopped by failures leaves a record
 * to retry from. When files can't be removed, the record is rewritten to list just those files,
 * and a UserError reports them with their reasons.
 */
#include "valdex/extract/uninstall.h"

#include <optional>
#include <string>
#include <vector>

#include "brix/errors/user_error.h"
#include "brix/os/os_error.h"
#include "brix/os/utf8_path.h"
#include "brix/room/room.h"
#include "brix/text/printable.h"
#include "qv/echo_indent.h"
#include "valdex/extract/installed_record.h"
#include "valdex/extract/removal.h"
#include "valdex/extract/report.h"

namespace fs = std::filesystem;

namespace valdex {

namespace {

// Lists the files that could not be removed as the record, so that a later
// run tries them again, and raises their report.
[[noreturn]] void fail_for(const Removal& removal, const fs::path& dest_dir,
                           const installer::Manifest& record) {
    // Only failed paths that the record lists as files go into the new record; failed directories
    // are reported but not recorded.
    FileInfos still;
    std::vector<std::string> paths, reasons;
    for (const auto& [path, reason] : removal.failed) {
        paths.push_back(path.str());
        reasons.push_back(reason);
        if (const FileInfo* info = record.binaries.find(path)) still.add(path, *info);
    }
    std::string message = report_with_reasons("Could not remove", paths, ":", reasons);
    // A record that can't be rewritten does not hide the removal failures: its reason is added to
    // the same message.
    try {
        write_installed_record(dest_dir, record_text(record.parent_app, record.app_version, still));
    } catch (const brix::os::OsError& e) {
        message += "\nCannot write the record of installed files " +
                   brix::os::path_utf8(installed_record_path(dest_dir)) + ": " + e.reason();
    }
    extract_logger().error(message);
    throw brix::UserError(message);
}

}  // namespace

void uninstall(const fs::path& dest_dir, bool force) {
    const std::string dest = brix::os::path_utf8(dest_dir);
    FoundRecord found;
    const std::optional<installer::Manifest> record = read_installed_record(dest_dir, found);
    // Checked before anything is touched, so a damaged record removes nothing.
    if (found.damage)
        throw brix::UserError("Cannot uninstall from " + dest + ": its record of installed files " +
                              brix::os::path_utf8(installed_record_path(dest_dir)) +
                              " is damaged (" + brix::text::printable(*found.damage) +
                              "), so nothing was removed; 'valdex extract' writes it anew");
    // No record is not an error: there is nothing known to remove.
    if (!record) {
        info("Nothing to remove: " + dest + " holds no record of installed files.");
        return;
    }
    info("Uninstalling " + record->parent_app + " " + record->app_version.full() + " from " + dest +
         "...");
    {
        qv::EchoIndentScope indent;
        // Checked before any file is removed.
        brix::Room(dest_dir).check_writable();
        const Removal removal = remove_installed(dest_dir, record->binaries, {.force = force});
        std::string removed = "Removed " + counted(removal.removed.size(), "file");
        if (removal.directories > 0) removed += " and " + counted(removal.directories, "directory");
        info(removed + ".");
        // What force leaves is a directory in a file's place, or below a link.
        warn_of_kept(removal, "",
                     force ? "" : "'valdex uninstall --force' removes changed files too.");
        // Failures end the run here, before the record is deleted, so the rewritten record is what
        // remains.
        if (!removal.failed.empty()) fail_for(removal, dest_dir, *record);
        try {
            remove_installed_record(dest_dir);
        } catch (const brix::os::OsError& e) {
            throw brix::UserError("Cannot remove the record of installed files " +
                                  brix::os::path_utf8(installed_record_path(dest_dir)) + ": " +
                                  e.reason());
        }
    }
    info("Binaries uninstalled successfully.");
}

void run_uninstall_command(const fs::path& dest_dir_as_typed, bool force) {
    // --force appears in the echoed line only when it takes effect. The lambda runs before
    // run_on_dest_dir returns, while `force` is still in scope.
    run_on_dest_dir(force ? std::vector<std::string>{"uninstall", "--force"}
                          : std::vector<std::string>{"uninstall"},
                    dest_dir_as_typed,
                    [&](const fs::path& dest_dir) { uninstall(dest_dir, force); });
}

}  // namespace valdex
