#include <windows.h>

#include <utility>

#include "brix/os/directory.h"
#include "brix/os/file_time_win.h"
#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {

namespace {
// Open directories may be read and written in, but not renamed or removed:
// the path below them stays what it was while they are open.
constexpr DWORD DIRECTORY_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD DIRECTORY_ACCESS = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
// STOPPED_ON_LINK, which not every SDK names: "The create operation
// stopped after reaching a symbolic link".
constexpr int STOPPED_ON_LINK = 681;

// The path the system gives for the directory `handle`, opened by `path`,
// as a long path.
std::wstring final_path(HANDLE handle, const std::filesystem::path& path) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            // Windows gives the size it needs. wine fails with ERROR_MORE_DATA
            // for any path past MAX_PATH, whatever the buffer: there the path
            // the directory was opened by, made absolute, has to do.
            if (last_error() == ERROR_MORE_DATA) return long_path(path);
            throw_os_error("cannot resolve directory", path);
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length + 1);
    }
}

// Whether a name with these attributes and reparse tag is a link: a reparse
// point that stands for another name (a symbolic link, a junction). Other
// reparse points are served by a filter as what they hold (cloud files,
// deduplicated or compressed files) and count as files or directories.
bool is_link(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

// The attributes and reparse tag of the open `handle`; throws OsError naming `path`.
FILE_ATTRIBUTE_TAG_INFO tag_info(HANDLE handle, const std::filesystem::path& path) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        throw_os_error("cannot access", path);
    return tag;
}

// Opens the name at `location` itself, never what a link there leads to.
HANDLE open_name(const std::wstring& location, DWORD access) {
    return CreateFileW(
        location.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Closes a handle when the scope ends.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

// Removes the name at `location` (`path` in messages) through a handle
// opened on the name itself, when `may_go` accepts what it is (its
// attributes and reparse tag): only what was looked at goes, never what
// takes its place meanwhile. False when nothing is there, `may_go` refuses
// it, or the system refuses with `kept_for` (a directory not empty).
// Throws OsError "<operation>" for other failures.
template <typename MayGo>
bool remove_name(const std::wstring& location, const std::filesystem::path& path,
                 const char* operation, MayGo may_go, int kept_for = ERROR_SUCCESS) {
    const HANDLE handle = open_name(location, DELETE | FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        if (is_not_found(last_error())) return false;
        throw_os_error(operation, path);
    }
    const HandleCloser closer{handle};
    if (!may_go(tag_info(handle, path))) return false;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return true;
    if (kept_for != ERROR_SUCCESS && last_error() == kept_for) return false;
    throw_os_error(operation, path);
}

HANDLE open_handle(const std::wstring& location, DWORD flags) {
    return CreateFileW(location.c_str(), DIRECTORY_ACCESS, DIRECTORY_SHARING, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}
}  // namespace

Directory::Directory(Native handle, std::filesystem::path path)
    : handle_(handle), path_(std::move(path)) {}

Directory::~Directory() {
    if (handle_) CloseHandle(handle_);
}

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      location_(std::move(other.location_)),
      path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        location_ = std::move(other.location_);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::wstring Directory::location_of(std::string_view name) const {
    return location_ + L"\\" + to_wide(name);
}

Directory Directory::open(const std::filesystem::path& path) {
    const HANDLE handle = open_handle(long_path(path), 0);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error("cannot open directory", path);
    Directory directory(handle, path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) throw_os_error("cannot open directory", path);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw_os_error("cannot open directory", path, ERROR_DIRECTORY);
    // Names below it are taken from where it really is, not through the
    // links its path may hold, which could be changed meanwhile.
    directory.location_ = final_path(handle, path);
    return directory;
}

std::filesystem::path Directory::real_path() const {
    return strip_long_prefix(location_);
}

Directory Directory::duplicate() const {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, handle_, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw_os_error("cannot open directory", path_);
    Directory directory(copy, path_);
    directory.location_ = location_;
    return directory;
}

EntryKind Directory::entry_kind(std::string_view name) const {
    const std::wstring location = location_of(name);
    const DWORD attributes = GetFileAttributesW(location.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (is_not_found(last_error())) return EntryKind::Missing;
        throw_os_error("cannot access", path_of(name));
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The search data carries the reparse tag.
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileExW(location.c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            if (is_not_found(last_error())) return EntryKind::Missing;
            throw_os_error("cannot access", path_of(name));
        }
        FindClose(search);
        if (is_link(found.dwFileAttributes, found.dwReserved0)) return EntryKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::Other;
}

std::optional<FileStatus> Directory::entry_status(std::string_view name) const {
    const HANDLE handle = open_name(location_of(name), FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        if (is_not_found(last_error())) return std::nullopt;
        throw_os_error("cannot access", path_of(name));
    }
    const HandleCloser closer{handle};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) throw_os_error("cannot access", path_of(name));
    FileStatus status = status_of(info);
    const FILE_ATTRIBUTE_TAG_INFO tag = tag_info(handle, path_of(name));
    if (is_link(tag.FileAttributes, tag.ReparseTag)) status.type = FileType::Other;
    return status;
}

Directory Directory::open_directory(std::string_view name) const {
    const std::wstring location = location_of(name);
    // The reparse point itself is opened, never what it leads to.
    const HANDLE handle = open_handle(location, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error("cannot open directory", path_of(name));
    Directory directory(handle, path_of(name));
    const FILE_ATTRIBUTE_TAG_INFO tag = tag_info(handle, path_of(name));
    if (is_link(tag.FileAttributes, tag.ReparseTag))
        throw_os_error("cannot open directory", path_of(name), STOPPED_ON_LINK);
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw_os_error("cannot open directory", path_of(name), ERROR_DIRECTORY);
    directory.location_ = location;
    return directory;
}

File Directory::open_file(std::string_view name) const {
    const HANDLE handle =
        CreateFileW(location_of(name).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error("cannot open file", path_of(name));
    File file(handle, path_of(name));
    const FILE_ATTRIBUTE_TAG_INFO tag = tag_info(handle, path_of(name));
    if (is_link(tag.FileAttributes, tag.ReparseTag))
        throw_os_error("cannot open file", path_of(name), STOPPED_ON_LINK);
    return file;
}

bool Directory::make_directory(std::string_view name) const {
    if (CreateDirectoryW(location_of(name).c_str(), nullptr)) return true;
    if (last_error() == ERROR_ALREADY_EXISTS) return false;
    throw_os_error("cannot create directory", path_of(name));
}

bool Directory::remove_link(std::string_view name) const {
    // Only the link that was looked at goes, a junction as much as a symbolic link.
    return remove_name(location_of(name), path_of(name), "cannot remove link",
                       [](const FILE_ATTRIBUTE_TAG_INFO& tag) {
                           return is_link(tag.FileAttributes, tag.ReparseTag);
                       });
}

std::vector<std::string> Directory::list() const {
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW((location_ + L"\\*").c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) throw_os_error("cannot read directory", path_);
    std::vector<std::string> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(to_utf8(name));
    } while (FindNextFileW(search, &found));
    const int err = last_error();
    FindClose(search);
    if (err != ERROR_NO_MORE_FILES) throw_os_error("cannot read directory", path_, err);
    return names;
}

File Directory::create_file(std::string_view name, bool /*executable*/) const {
    // Without FILE_SHARE_DELETE nobody can remove or rename it while it is
    // open: that is what keeps remove_unused_file() off it.
    const HANDLE handle = CreateFileW(
        location_of(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error("cannot create file", path_of(name));
    return File(handle, path_of(name));
}

void Directory::rename(std::string_view from, std::string_view to) const {
    const auto move = [&] {
        return MoveFileExW(location_of(from).c_str(), location_of(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    };
    if (move()) return;
    // A file replaces a file or a file link, but not a directory link (a
    // junction): that goes first, and only the link. A target that is in use
    // or read-only fails the same way and is left as it is.
    int err = last_error();
    if (err == ERROR_ACCESS_DENIED && entry_kind(to) == EntryKind::Link && remove_link(to)) {
        if (move()) return;
        err = last_error();
    }
    throw_os_error("cannot rename file", path_of(to), err);
}

bool Directory::remove_file(std::string_view name) const {
    if (DeleteFileW(location_of(name).c_str())) return true;
    if (last_error() == ERROR_FILE_NOT_FOUND) return false;
    throw_os_error("cannot remove file", path_of(name));
}

bool Directory::remove_directory(std::string_view name) const {
    // A junction or link put in its place is never removed, nor what it leads to.
    return remove_name(
        location_of(name), path_of(name), "cannot remove directory",
        [](const FILE_ATTRIBUTE_TAG_INFO& tag) {
            return !is_link(tag.FileAttributes, tag.ReparseTag) &&
                   (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        },
        ERROR_DIR_NOT_EMPTY);
}

bool Directory::remove_unused_file(std::string_view name) const {
    if (DeleteFileW(location_of(name).c_str())) return true;
    const int err = last_error();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_SHARING_VIOLATION) return false;
    throw_os_error("cannot remove file", path_of(name), err);
}

}  // namespace brix::os
