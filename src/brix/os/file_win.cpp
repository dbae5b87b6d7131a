/*
 * Implements File and the status queries on Windows over a HANDLE, with nullptr marking an empty
 * File after a move or close, and converts FileTime to and from FILETIME. Paths pass through
 * long_path before CreateFileW. Every open lets others read, write and delete, except create,
 * which lets them only read. try_file_status opens a handle for attributes alone and reads them
 * with GetFileInformationByHandle, and status_of turns the result into FileStatus; file_status
 * builds on it. Reads and writes are cut into calls of at most MAX_CALL bytes, and write and
 * write_at loop until everything is written.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "brix/os/file.h"
#include "brix/os/file_time_win.h"
#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {

namespace {
// One ReadFile or WriteFile call moves at most this much (its count is a DWORD).
constexpr std::size_t MAX_CALL = 1u << 30;

// FILETIME counts ticks of 100 nanoseconds, ten million to a second.
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;
// Seconds from 1601-01-01, where FILETIME counts from, to 1970-01-01.
constexpr std::int64_t EPOCH_SECONDS = 11'644'473'600;

// Splits `offset` into its low and high 32 bits for ReadFile or WriteFile; for example, 2^32 + 5
// gives Offset 5 and OffsetHigh 1.
OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}
}  // namespace

FILETIME to_filetime(FileTime time) {
    // FILETIME holds 1601 to 30828; 0 means "leave as it is" to the system.
    constexpr std::int64_t MAX_SECONDS =
        static_cast<std::int64_t>(0x7fff'ffff'ffff'ffffull / TICKS_PER_SECOND) - EPOCH_SECONDS - 1;
    // Times before 1601 stay at tick 1 and are never 0; the max below lifts 1601-01-01 exactly
    // from 0 to 1 as well.
    std::uint64_t ticks = 1;
    // Later times are clamped to MAX_SECONDS. The Unix epoch (seconds 0, nanoseconds 0) gives
    // 11,644,473,600 × 10,000,000 = 116,444,736,000,000,000 ticks.
    if (time.seconds >= MAX_SECONDS)
        ticks = (static_cast<std::uint64_t>(MAX_SECONDS + EPOCH_SECONDS) * TICKS_PER_SECOND);
    else if (time.seconds >= -EPOCH_SECONDS)
        ticks = std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(time.seconds + EPOCH_SECONDS) * TICKS_PER_SECOND +
                   time.nanoseconds / 100);
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(ticks);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

FileTime from_filetime(const FILETIME& time) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Ticks are unsigned, so every FILETIME maps to a time from 1601 on; the leftover ticks times
    // 100 give nanoseconds, so 15 ticks past a second make 1,500 ns.
    const std::int64_t seconds = static_cast<std::int64_t>(ticks / TICKS_PER_SECOND);
    return {seconds - EPOCH_SECONDS, static_cast<std::uint32_t>(ticks % TICKS_PER_SECOND * 100)};
}

FileStatus status_of(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStatus status;
    // A directory wins over a device, and anything that is neither counts as Regular.
    const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool device = (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
    status.type = directory ? FileType::Directory : device ? FileType::Other : FileType::Regular;
    status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The volume serial and the 64-bit file index name one file, as device and inode do on POSIX;
    // executable is not set here.
    status.identity = {
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    status.modified = from_filetime(info.ftLastWriteTime);
    return status;
}

std::optional<FileStatus> try_file_status(const std::filesystem::path& path) {
    // Opened for its attributes only, links followed; nothing stops others.
    const HANDLE handle = CreateFileW(long_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Only the codes that is_not_found accepts mean absent; any other failure to open throws with
    // the open's error.
    if (handle == INVALID_HANDLE_VALUE) {
        if (is_not_found(last_error())) return std::nullopt;
        throw_os_error("cannot access file", path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    // The error is saved before CloseHandle, which could replace the thread's last error.
    const int err = last_error();
    CloseHandle(handle);
    if (!ok) throw_os_error("cannot access file", path, err);
    return status_of(info);
}

FileStatus file_status(const std::filesystem::path& path) {
    // An absent file throws as not found with an explicit code, rather than with whatever
    // last_error holds by then.
    if (auto status = try_file_status(path)) return *status;
    throw_os_error("cannot access file", path, ERROR_FILE_NOT_FOUND);
}

File::File(Native handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

File::~File() {
    // A File never holds INVALID_HANDLE_VALUE, because every open throws on it, so nullptr is the
    // only empty mark.
    if (handle_) CloseHandle(handle_);
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

File File::open_read(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error("cannot open file", path);
    return File(handle, path);
}

// `executable` has no effect here. CREATE_NEW fails on an existing name, and CREATE_ALWAYS
// truncates one.
File File::create(const std::filesystem::path& path, Create how, bool /*executable*/) {
    // Others may read it meanwhile, but neither write, delete nor rename it.
    const HANDLE handle = CreateFileW(
        long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        how == Create::New ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error("cannot create file", path);
    return File(handle, path);
}

bool File::is_open() const {
    return handle_ != nullptr;
}

std::size_t File::read(void* buffer, std::size_t size) {
    DWORD done = 0;
    // More than MAX_CALL bytes are read in part and the caller sees a short count. End of file and
    // a pipe closed at its other end both read as zero bytes.
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::min(size, MAX_CALL)), &done, nullptr)) {
        const int err = last_error();
        if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
        throw_os_error("cannot read file", path_, err);
    }
    return done;
}

std::size_t File::read_at(void* buffer, std::size_t size, std::uint64_t offset) {
    OVERLAPPED where = at_offset(offset);
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::min(size, MAX_CALL)), &done, &where)) {
        const int err = last_error();
        // A read starting at or past the end reports ERROR_HANDLE_EOF, which means zero bytes.
        if (err == ERROR_HANDLE_EOF) return 0;
        throw_os_error("cannot read file", path_, err);
    }
    return done;
}

void File::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD done = 0;
        if (!WriteFile(handle_, bytes, static_cast<DWORD>(std::min(size, MAX_CALL)), &done,
                       nullptr))
            throw_os_error("cannot write file", path_);
        // WriteFile may write less than asked, and large buffers go in MAX_CALL slices, so 3 GiB
        // takes at least three calls.
        bytes += done;
        size -= done;
    }
}

void File::write_at(const void* data, std::size_t size, std::uint64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A fresh OVERLAPPED on each pass carries the advanced offset.
        OVERLAPPED where = at_offset(offset);
        DWORD done = 0;
        if (!WriteFile(handle_, bytes, static_cast<DWORD>(std::min(size, MAX_CALL)), &done, &where))
            throw_os_error("cannot write file", path_);
        bytes += done;
        size -= done;
        offset += done;
    }
}

void File::set_size(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    // Sets the end of file through the handle without moving the file pointer; a larger size
    // extends the file.
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
        throw_os_error("cannot write file", path_);
}

void File::set_modification_time(FileTime time) {
    // to_filetime clamps out-of-range times, and only the last-write time is changed.
    const FILETIME written = to_filetime(time);
    // Null times are left as they are.
    if (!SetFileTime(handle_, nullptr, nullptr, &written))
        throw_os_error("cannot set the time of file", path_);
}

FileStatus File::status() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) throw_os_error("cannot access file", path_);
    return status_of(info);
}

void File::close() {
    const HANDLE handle = std::exchange(handle_, nullptr);
    // handle_ is cleared first, so a failed close leaves the File empty and the destructor makes
    // no second close.
    if (handle && !CloseHandle(handle)) throw_os_error("cannot write file", path_);
}

}  // namespace brix::os
