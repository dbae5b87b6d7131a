/*
 * Removes installed files from a destination, each one only while it is still as the record lists
 * it or, with force, when it is a plain file or link. Every path is sorted into removed, gone,
 * changed or failed. remove_installed drives one Remover over the list, then, when the destination
 * exists, tries the files' directories deepest first. warn_of_kept reports the files kept as
 * changed. One InstalledTree serves both the checks and the removals, so each file's directories
 * are reached through handles.
 */
#include "valdex/extract/removal.h"

#include <algorithm>
#include <optional>

#include "brix/errors/interrupt.h"
#include "brix/os/directory.h"
#include "brix/os/os_error.h"
#include "brix/text/printable.h"
#include "qv/progress.h"
#include "valdex/archive/destination_tree.h"
#include "valdex/extract/file_check.h"
#include "valdex/extract/installed_tree.h"
#include "valdex/extract/report.h"

namespace valdex {

namespace {

namespace os = brix::os;

// The directory text `path` is in, as StaleTemporaries keys them.
std::string directory_key(const brix::RelPath& path) {
    // "a/b/f" gives "a/b", and a top-level "f" gives the empty string.
    const std::string text = path.str();
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

class Remover {
  public:
    Remover(const os::Directory* root, const RemovalOptions& options)
        : tree_(root), options_(options) {}

    void remove(const brix::RelPath& path, const FileInfo& installed) {
        try {
            // Missing covers both an absent entry and a file where one of its directories should
            // be, so both are reported as gone.
            const FileState state = check_file(tree_, path, installed);
            if (state == FileState::Missing) return out_.gone.push_back(path);
            // check_file was given this same tree, so this call mostly reuses the handles left
            // open by it.
            const InstalledTree::Parent parent = tree_.parent_of(path);
            // A link where one of its directories was is never followed.
            if (!parent.directory) return out_.changed.push_back(path);
            const os::Directory& dir = *parent.directory;
            const std::string name = path.name();
            // Done before the state is looked at, so it also happens for a changed file that is
            // then kept.
            temporaries_.remove_for(dir, directory_key(path), name);
            if (state == FileState::Ok) {
                dir.remove_file(name);
                return out_.removed.push_back(path);
            }
            // Without force a file that differs from its record is only reported.
            if (!options_.force) return out_.changed.push_back(path);
            switch (dir.entry_kind(name)) {
                case os::EntryKind::Link:
                    dir.remove_link(name);
                    return out_.removed.push_back(path);
                case os::EntryKind::Other:
                    dir.remove_file(name);
                    return out_.removed.push_back(path);
                case os::EntryKind::Directory:  // never a whole directory
                    return out_.changed.push_back(path);
                // The entry vanished between the check and now.
                case os::EntryKind::Missing:
                    return out_.gone.push_back(path);
            }
        } catch (const os::OsError& e) {
            // An error on one file is recorded with its reason and the caller's loop goes on with
            // the next file.
            out_.failed.emplace_back(path, e.reason());
        }
    }

    // Removes the directories of `files` that are left empty, deepest first.
    void remove_empty_directories(const FileInfos& files) {
        std::vector<brix::RelPath> directories;
        std::unordered_set<std::string> seen;
        for (const auto& [listed, info] : files) {
            const brix::RelPath path = listed;
            const std::vector<std::string>& parts = path.parts();
            brix::RelPath directory;
            // Each proper prefix of the path is a candidate: "a/b/f" gives "a" and then "a/b".
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                directory = directory / parts[i];
                // Keyed by place, so on case-folding systems "A" and "a" are tried once.
                const std::string key = place_key(directory);
                // Only the listed directory is spared; its subdirectories are still candidates, so
                // keeping "a" still lets "a/b" go.
                if (options_.keep_directories && options_.keep_directories->contains(key)) continue;
                if (seen.insert(key).second) directories.push_back(directory);
            }
        }
        // Deeper first, so a child is tried before its parent; stable, so equal depths keep their
        // first-seen order.
        std::stable_sort(directories.begin(), directories.end(), [](const auto& a, const auto& b) {
            return a.parts().size() > b.parts().size();
        });
        for (const brix::RelPath& directory : directories) {
            try {
                const InstalledTree::Parent parent = tree_.parent_of(directory);
                // Counted only when remove_directory reports true.
                if (parent.directory && parent.directory->remove_directory(directory.name()))
                    ++out_.directories;
            } catch (const os::OsError& e) {
                out_.failed.emplace_back(directory, e.reason());
            }
        }
    }

    Removal take() { return std::move(out_); }

  private:
    InstalledTree tree_;
    const RemovalOptions& options_;
    StaleTemporaries temporaries_;
    Removal out_;
};

}  // namespace

Removal remove_installed(const std::filesystem::path& dest_dir, const FileInfos& files,
                         const RemovalOptions& options) {
    // Throws when the destination is there but can't be opened; when it is absent, every file is
    // reported as gone.
    const std::optional<os::Directory> root = open_destination(dest_dir);
    Remover remover(root ? &*root : nullptr, options);
    {
        // Scoped so the progress display ends before the directories are tried.
        qv::ProgressCtx progress("Removing files...", static_cast<std::int64_t>(files.size()));
        for (const auto& [path, installed] : files) {
            brix::check_interrupt();
            remover.remove(path, installed);
            progress.advance()(1);
        }
    }
    // With no destination there is no directory to remove.
    if (root) remover.remove_empty_directories(files);
    return remover.take();
}

void warn_of_kept(const Removal& removal, std::string_view which, std::string_view hint) {
    // Only changed files are named here; failed ones are not part of this message.
    if (removal.changed.empty()) return;
    std::vector<std::string> paths;
    for (const brix::RelPath& path : removal.changed)
        paths.push_back(brix::text::printable(path.str()));
    std::string message = format_in_lines("Kept", paths, std::string(which) + ":",
                                          DISPLAY_FILE_LINES_LIMIT, "changed file");
    if (!hint.empty()) message += "\n" + std::string(hint);
    warning(message);
}

}  // namespace valdex
