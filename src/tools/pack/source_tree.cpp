#include "tools/pack/source_tree.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "brix/os/directory.h"
#include "brix/os/os_error.h"
#include "brix/os/utf8_path.h"
#include "brix/text/printable.h"
#include "valdex/extract/report.h"

namespace fs = std::filesystem;

namespace valdex::pack {

namespace {

// What a file of `type`, neither a regular file, a folder nor a link, is.
std::string special_kind(fs::file_type type) {
    switch (type) {
        case fs::file_type::fifo:
            return "a named pipe";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::block:
            return "a block device";
        case fs::file_type::character:
            return "a character device";
        default:
            return "neither a regular file nor a folder";
    }
}

std::string special_kind_of(const fs::path& path) {
    std::error_code ec;
    return special_kind(fs::symlink_status(path, ec).type());
}

// The system's reason goes into the message: a user error with a system
// error as its cause would be reported as an unexpected one.
[[noreturn]] void cannot_read(const fs::path& path, const std::string& reason) {
    throw brix::UserError("Cannot read " + brix::text::printable(brix::os::path_utf8(path)) + ": " +
                          reason);
}

class Walk {
  public:
    Walk(const fs::path& src_dir, LinkPolicy links) : src_dir_(src_dir), links_(links) {}

    std::vector<SourceEntry> run() {
        std::error_code ec;
        root_ = fs::canonical(src_dir_, ec);
        if (ec) cannot_read_source(brix::os::error_reason(ec));
        brix::os::Directory root;
        try {
            root = brix::os::Directory::open(src_dir_);
        } catch (const brix::os::OsError& e) {
            cannot_read_source(e.reason());
        }
        walk(root, brix::RelPath(), root_);
        if (!refused_.empty()) {
            std::sort(refused_.begin(), refused_.end());
            std::string message = format_in_lines("Cannot pack", refused_,
                                                  " in " + brix::os::path_utf8(src_dir_) + ":",
                                                  DISPLAY_FILE_LINES_LIMIT, "entry", "entries");
            if (links_refused_)
                message +=
                    "\nSymbolic links are packed only with --follow-links, and then only those "
                    "that lead to files or folders inside the source directory.";
            throw brix::UserError(message);
        }
        std::sort(found_.begin(), found_.end(),
                  [](const SourceEntry& a, const SourceEntry& b) { return a.name < b.name; });
        return std::move(found_);
    }

  private:
    [[noreturn]] void cannot_read_source(const std::string& reason) const {
        throw brix::UserError("Cannot read the source directory " + brix::os::path_utf8(src_dir_) +
                              ": " + reason);
    }

    static brix::os::Directory open(const fs::path& path) {
        try {
            return brix::os::Directory::open(path);
        } catch (const brix::os::OsError& e) {
            cannot_read(path, e.reason());
        }
    }

    // Names and link targets are shown with what a terminal would act on escaped.
    void refuse(const brix::RelPath& name, const std::string& why) {
        refused_.push_back(brix::text::printable(name.str()) + ": " + why);
    }

    // The folder `dir`, whose real path (links resolved) is `real`, as `prefix` in the payload.
    void walk(const brix::os::Directory& dir, const brix::RelPath& prefix, const fs::path& real) {
        open_folders_.push_back(real);
        std::vector<std::string> names;
        try {
            names = dir.list();
        } catch (const brix::os::OsError& e) {
            if (prefix.empty()) cannot_read_source(e.reason());
            cannot_read(dir.path(), e.reason());
        }
        for (const std::string& entry : names) {
            brix::check_interrupt();
            // Taken whole: a name such as "C:x" stays one component, for the name check to judge.
            const brix::RelPath name =
                prefix / brix::RelPath::from_native(brix::os::utf8_path(entry));
            try {
                switch (dir.entry_kind(entry)) {
                    case brix::os::EntryKind::Missing:  // gone since the folder was listed
                        break;
                    case brix::os::EntryKind::Directory:
                        walk(dir.open_directory(entry), name, real / brix::os::utf8_path(entry));
                        break;
                    case brix::os::EntryKind::Link:
                        link(dir.path_of(entry), name);
                        break;
                    case brix::os::EntryKind::Other:
                        if (const auto status = dir.entry_status(entry)) {
                            if (status->type == brix::os::FileType::Regular)
                                found_.push_back({dir.path_of(entry), name, status->size});
                            else
                                refuse(name, special_kind_of(dir.path_of(entry)));
                        }
                        break;
                }
            } catch (const brix::os::OsError& e) {
                cannot_read(dir.path_of(entry), e.reason());
            }
        }
        open_folders_.pop_back();
    }

    // The link at `path`, `name` in the payload: refused, or what it leads to
    // when that is a file or a folder inside the source directory.
    void link(const fs::path& path, const brix::RelPath& name) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        const std::string to =
            ec ? "" : " (to " + brix::text::printable(brix::os::path_utf8(target)) + ")";
        if (links_ == LinkPolicy::Refuse) {
            refuse(name, "a symbolic link" + to);
            links_refused_ = true;
            return;
        }
        const fs::path real = fs::canonical(path, ec);
        if (ec == std::errc::no_such_file_or_directory)
            return refuse(name, "a broken symbolic link" + to);
        if (ec == std::errc::too_many_symbolic_link_levels)
            return refuse(name, "a symbolic link that leads round in a circle" + to);
        if (ec)
            return refuse(name, "a symbolic link that cannot be followed" + to + ": " +
                                    brix::os::error_reason(ec));
        if (!lies_within(real, root_))
            return refuse(name, "a symbolic link that leads outside the source directory" + to);
        const fs::file_status status = fs::status(real, ec);
        if (fs::is_regular_file(status)) {
            const std::uintmax_t size = fs::file_size(real, ec);
            if (ec) cannot_read(path, brix::os::error_reason(ec));
            found_.push_back({real, name, size});
        } else if (fs::is_directory(status)) {
            // Followed into a folder it lies in, the walk would never end.
            if (std::find(open_folders_.begin(), open_folders_.end(), real) != open_folders_.end())
                return refuse(name, "a symbolic link to a folder that holds it" + to);
            walk(open(real), name, real);
        } else {
            refuse(name, "a symbolic link to " + special_kind(status.type()) + to);
        }
    }

    fs::path src_dir_;
    fs::path root_;  // the source directory's real path
    LinkPolicy links_;
    std::vector<SourceEntry> found_;
    std::vector<std::string> refused_;  // "name: why"
    bool links_refused_ = false;
    std::vector<fs::path> open_folders_;  // the real paths of the folders being walked
};

}  // namespace

bool lies_within(const fs::path& path, const fs::path& dir) {
    const auto [dir_end, path_at] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return dir_end == dir.end();
}

std::vector<SourceEntry> gather_sources(const fs::path& src_dir, LinkPolicy links) {
    return Walk(src_dir, links).run();
}

}  // namespace valdex::pack
