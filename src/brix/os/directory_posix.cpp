/*
 * Backs Directory with one POSIX descriptor and reaches the names in it through *at calls relative
 * to it. None of these calls follows a link as the final name. Moves hand the descriptor on and
 * leave -1 behind, so it is closed exactly once. create_file tries an exclusive flock on each new
 * file, and remove_unused_file removes a file only when it can take that lock itself. Failures
 * become OsError through throw_os_error, except the cases each method reports as false or missing.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "brix/os/directory.h"
#include "brix/os/eintr_posix.h"
#include "brix/os/os_error.h"
#include "brix/os/stat_posix.h"

namespace brix::os {

namespace {
// Directory handles only name a place to look things up.
#ifdef O_PATH
constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
// Without O_PATH, opening needs read permission on the directory.
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
}  // namespace

Directory::Directory(Native handle, std::filesystem::path path)
    : handle_(handle), path_(std::move(path)) {}

Directory::~Directory() {
    // -1 marks a default-made or moved-from Directory, which owns nothing.
    if (handle_ >= 0) ::close(handle_);
}

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
    // The self-check keeps a self-move from closing the descriptor it keeps.
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

Directory Directory::open(const std::filesystem::path& path) {
    const int fd = retry_on_eintr([&] { return ::open(path.c_str(), DIRECTORY_FLAGS); });
    if (fd < 0) throw_os_error("cannot open directory", path);
    return Directory(fd, path);
}

std::filesystem::path Directory::real_path() const {
    // Resolved from path_ by name, not from the handle, so after the directory is moved this
    // describes whatever is at that path now. The unique_ptr frees realpath's buffer.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path_.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) throw_os_error("cannot resolve directory", path_);
    return resolved.get();
}

Directory Directory::duplicate() const {
    // The copy is a new descriptor on the same open directory, also closed on exec.
    const int fd = ::fcntl(handle_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw_os_error("cannot open directory", path_);
    return Directory(fd, path_);
}

EntryKind Directory::entry_kind(std::string_view name) const {
    const std::string text(name);
    struct stat st {};
    if (::fstatat(handle_, text.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (is_not_found(errno)) return EntryKind::Missing;
        throw_os_error("cannot access", path_of(name));
    }
    // AT_SYMLINK_NOFOLLOW makes fstatat describe the link itself, so a link to a directory reports
    // Link.
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::Other;
}

std::optional<FileStatus> Directory::entry_status(std::string_view name) const {
    const std::string text(name);
    struct stat st {};
    if (::fstatat(handle_, text.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return status_of(st);
    if (is_not_found(errno)) return std::nullopt;
    throw_os_error("cannot access", path_of(name));
}

Directory Directory::open_directory(std::string_view name) const {
    const std::string text(name);
    const int fd = retry_on_eintr(
        [&] { return ::openat(handle_, text.c_str(), DIRECTORY_FLAGS | O_NOFOLLOW); });
    if (fd < 0) throw_os_error("cannot open directory", path_of(name));
    return Directory(fd, path_of(name));
}

File Directory::open_file(std::string_view name) const {
    const std::string text(name);
    const int fd = retry_on_eintr([&] {
        // O_NONBLOCK keeps a named pipe without a writer from blocking the open, and O_NOCTTY
        // keeps a terminal from becoming the controlling one.
        return ::openat(handle_, text.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) throw_os_error("cannot open file", path_of(name));
    return File(fd, path_of(name));
}

bool Directory::make_directory(std::string_view name) const {
    const std::string text(name);
    // The new directory gets 0777 minus the process umask.
    if (::mkdirat(handle_, text.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    throw_os_error("cannot create directory", path_of(name));
}

bool Directory::remove_link(std::string_view name) const {
    // POSIX cannot remove a name only if it is a link: a file that takes the
    // link's place between the look and the removal goes instead, which only
    // someone who can write in this directory can bring about.
    if (entry_kind(name) != EntryKind::Link) return false;
    return remove_file(name);
}

std::vector<std::string> Directory::list() const {
    // A handle of its own: reading the entries moves its position.
    const int fd =
        retry_on_eintr([&] { return ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) throw_os_error("cannot read directory", path_);
    // An O_PATH descriptor cannot be read, so "." is opened again readable. fdopendir owns fd on
    // success; on failure, errno is saved and fd is closed here.
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        const int err = errno;
        ::close(fd);
        throw_os_error("cannot read directory", path_, err);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on error, and only a changed errno tells the
        // two apart.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int err = errno;
    ::closedir(stream);
    if (err != 0) throw_os_error("cannot read directory", path_, err);
    return names;
}

File Directory::create_file(std::string_view name, bool executable) const {
    const std::string text(name);
    const mode_t mode = executable ? 0777 : 0666;  // the umask takes off what it should
    const int fd = retry_on_eintr([&] {
        // O_CREAT with O_EXCL fails on any existing name, a dangling link included, and never
        // creates through a link.
        return ::openat(handle_, text.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
    });
    if (fd < 0) throw_os_error("cannot create file", path_of(name));
    // The lock marks the file as in use for remove_unused_file(); it goes with the handle.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return File(fd, path_of(name));
}

void Directory::rename(std::string_view from, std::string_view to) const {
    const std::string from_text(from), to_text(to);
    // renameat replaces an existing `to` atomically; a link there is itself replaced, not
    // followed.
    if (::renameat(handle_, from_text.c_str(), handle_, to_text.c_str()) != 0)
        throw_os_error("cannot rename file", path_of(to));
}

bool Directory::remove_file(std::string_view name) const {
    const std::string text(name);
    // Flags 0 remove files and links but not directories, which end up as an OsError.
    if (::unlinkat(handle_, text.c_str(), 0) == 0) return true;
    if (errno == ENOENT) return false;
    throw_os_error("cannot remove file", path_of(name));
}

bool Directory::remove_directory(std::string_view name) const {
    const std::string text(name);
    // A link there is refused by the system itself (ENOTDIR), never followed.
    if (::unlinkat(handle_, text.c_str(), AT_REMOVEDIR) == 0) return true;
    // POSIX lets a non-empty directory report EEXIST as well as ENOTEMPTY.
    if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT || errno == ENOTDIR) return false;
    throw_os_error("cannot remove directory", path_of(name));
}

bool Directory::remove_unused_file(std::string_view name) const {
    const std::string text(name);
    const int fd = retry_on_eintr([&] {
        return ::openat(handle_, text.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    });
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw_os_error("cannot open file", path_of(name));
    }
    // flock locks belong to an open file description, so this separate open conflicts with
    // create_file's lock, even within the same process.
    const bool unused = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Removed while still locked, so that no writer can take it up in between.
    const bool removed = unused && remove_file(name);
    ::close(fd);
    return removed;
}

}  // namespace brix::os
