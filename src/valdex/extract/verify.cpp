#include "valdex/extract/verify.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "brix/errors/user_error.h"
#include "brix/os/directory.h"
#include "brix/os/utf8_path.h"
#include "brix/text/printable.h"
#include "qv/echo.h"
#include "qv/echo_indent.h"
#include "qv/output.h"
#include "valdex/extract/extract.h"
#include "valdex/extract/file_check.h"
#include "valdex/extract/installed_record.h"
#include "valdex/extract/installed_tree.h"
#include "valdex/extract/payload.h"
#include "valdex/extract/report.h"

namespace valdex {

namespace {

namespace fs = std::filesystem;

// The manifest, with every path checked (below `dest_dir` when there is
// one) before anything is looked at; kept to the end of the run. `bytes`,
// when given, is told where its bytes are.
const Manifest& read_payload_manifest(const std::optional<fs::path>& dest_dir = std::nullopt,
                                      ManifestBytes* bytes = nullptr) {
    const Manifest& manifest = keep_until_exit(read_carried_manifest(bytes));
    check_installable(manifest.binaries, dest_dir);
    return manifest;
}

// The report line of a file that failed the check. Something at its place
// that is not the installed file, a link among them, differs.
std::string failed_entry(const brix::RelPath& path, FileState state) {
    return path.str() + (state == FileState::Missing ? " (missing)" : " (differs)");
}

// The report of a check: its first lines and how many there are in all,
// so that a million missing files do not make a million lines.
struct Findings {
    std::vector<std::string> lines;
    std::size_t count = 0;
    void add(const std::string& line) {
        if (count++ < DISPLAY_FILE_LINES_LIMIT) lines.push_back(brix::text::printable(line));
    }
};

// The record of the installation in `dest_dir`, unless it lists just what
// `manifest` (whose bytes are `bytes`) does: then it adds nothing to the
// check. A damaged one is a warning, and is not used.
std::optional<installer::Manifest> differing_record(const fs::path& dest_dir,
                                                    const Manifest& manifest,
                                                    const ManifestBytes& bytes) {
    if (records_manifest(dest_dir, bytes, manifest.app_name, manifest.app_version))
        return std::nullopt;
    FoundRecord found;
    std::optional<installer::Manifest> record = read_installed_record(dest_dir, found);
    if (found.damage)
        warning("The record of installed files " +
                brix::os::path_utf8(installed_record_path(dest_dir)) + " is damaged (" +
                brix::text::printable(*found.damage) + "): it is not used.");
    return record;
}

// Adds to `out` every file below `dir` (`below`: its path in the destination)
// whose key (place_key) `listed` does not hold, walking the destination's
// directories through their handles, never through a link.
void find_unlisted(const brix::os::Directory& dir, const brix::RelPath& below,
                   const std::unordered_set<std::string>& listed, std::vector<std::string>& out) {
    for (const std::string& name : dir.list()) {
        const brix::RelPath path = below / brix::RelPath::from_native(brix::os::utf8_path(name));
        if (dir.entry_kind(name) == brix::os::EntryKind::Directory)
            find_unlisted(dir.open_directory(name), path, listed, out);
        else if (!listed.contains(place_key(path)))
            out.push_back(path.str());
    }
}

}  // namespace

void verify(const fs::path& dest_dir, bool extra) {
    info("Verifying Tessel binaries in " + dest_dir.string() + "...");
    std::size_t files = 0;
    {
        qv::EchoIndentScope indent;
        ManifestBytes bytes;
        const Manifest& manifest = read_payload_manifest(dest_dir, &bytes);
        files = manifest.binaries.size();
        std::error_code ec;
        if (!fs::is_directory(dest_dir, ec))
            throw brix::UserError("Cannot verify " + dest_dir.string() +
                                  ": the directory does not exist");
        Findings found;
        try {
            const NotOk bad = check_files(manifest.binaries, dest_dir);
            for (std::size_t i = 0; i < bad.files.size(); ++i)
                found.add(failed_entry(bad.files[i].first, bad.states[i]));
            if (const auto record = differing_record(dest_dir, manifest, bytes); record || extra) {
                std::unordered_set<std::string> listed;
                for (const auto& [path, info] : manifest.binaries) listed.insert(place_key(path));
                if (record) {
                    // What the last install put there and this manifest does not list.
                    const std::optional<brix::os::Directory> root = open_destination(dest_dir);
                    InstalledTree tree(root ? &*root : nullptr);
                    for (const auto& [listed_path, info] : record->binaries) {
                        const brix::RelPath path = listed_path;
                        if (listed.insert(place_key(path)).second && tree.is_gone(path))
                            found.add(path.str() + " (gone)");
                    }
                }
                if (extra) {
                    listed.insert(place_key(brix::RelPath(INSTALLED_RECORD_NAME)));
                    std::vector<std::string> unlisted;
                    find_unlisted(brix::os::Directory::open(dest_dir), brix::RelPath(), listed,
                                  unlisted);
                    std::sort(unlisted.begin(), unlisted.end());
                    for (const std::string& path : unlisted) found.add(path + " (extra)");
                }
            }
        } catch (const fs::filesystem_error& e) {
            // The user can mend this (permissions), so the reason goes into the message.
            throw brix::UserError("Cannot check " + e.path1().string() + ": " + e.code().message());
        }
        if (found.count > 0) {
            const std::string message =
                format_in_lines("Failed to verify:", found.lines, found.count, ":",
                                DISPLAY_FILE_LINES_LIMIT, "file");
            extract_logger().error(message);
            throw brix::UserError(message);
        }
    }
    info("All " + counted(files, "file") + " verified.");
}

void run_verify_command(const fs::path& dest_dir_as_typed, bool extra) {
    run_on_dest_dir(
        extra ? std::vector<std::string>{"verify", "--extra"} : std::vector<std::string>{"verify"},
        dest_dir_as_typed, [&](const fs::path& dest_dir) { verify(dest_dir, extra); });
}

void list_payload() {
    const Manifest& manifest = read_payload_manifest();
    std::int64_t total = 0;
    std::size_t width = 1;
    for (const auto& [path, file_info] : manifest.binaries) {
        total += file_info.size;
        width = std::max(width, std::to_string(file_info.size).size());
    }
    {
        const qv::OutputBatch batch;
        for (const auto& [path, file_info] : manifest.binaries) {
            std::string size = std::to_string(file_info.size);
            size.insert(0, width - size.size(), ' ');
            qv::echo({size + "  " + path.str()}, {.style = qv::Style()});
        }
    }
    info(counted(manifest.binaries.size(), "file") + " (" + std::to_string(total) + " bytes)");
}

}  // namespace valdex
