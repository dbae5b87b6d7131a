/*
 * Implements File and the status queries on POSIX over a raw descriptor. open_read and create open
 * a descriptor and hand it to File with its path, and each later failure throws an OsError that
 * names that path. A File owns its descriptor, and -1 marks an empty one, set on a moved-from
 * object and by close, so the destructor and move assignment close only a live descriptor.
 * Blocking calls are retried on EINTR through retry_on_eintr. status_of turns a stat result into
 * the portable FileStatus for file_status, try_file_status and File::status.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "brix/os/eintr_posix.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/stat_posix.h"

namespace brix::os {

FileStatus status_of(const struct stat& st) {
    FileStatus status;
    // Sockets, pipes and devices all become Other; stat follows links, so a link reports what it
    // points to.
    status.type = S_ISREG(st.st_mode)   ? FileType::Regular
                  : S_ISDIR(st.st_mode) ? FileType::Directory
                                        : FileType::Other;
    status.size = static_cast<std::uint64_t>(st.st_size);
    // Device and inode together name one file, so two paths with equal identity reach the same
    // file even through hard links.
    status.identity = {static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
    status.modified = {static_cast<std::int64_t>(st.st_mtim.tv_sec),
                       static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    // Any execute bit of owner, group or others counts; on a directory these are the search bits.
    status.executable = (st.st_mode & 0111) != 0;
    return status;
}

FileStatus file_status(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw_os_error("cannot access file", path);
    return status_of(st);
}

std::optional<FileStatus> try_file_status(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return status_of(st);
    // Only a missing entry or a parent that is not a directory (ENOENT, ENOTDIR) counts as absent;
    // other failures, such as a permission denial, still throw.
    if (is_not_found(errno)) return std::nullopt;
    throw_os_error("cannot access file", path);
}

File::File(Native handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

File::~File() {
    if (handle_ >= 0) ::close(handle_);
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File File::open_read(const std::filesystem::path& path) {
    const int fd = retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) throw_os_error("cannot open file", path);
    return File(fd, path);
}

File File::create(const std::filesystem::path& path, Create how, bool executable) {
    // Create::New fails when the name exists (O_EXCL); any other value truncates an existing file
    // to zero bytes.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == Create::New ? O_EXCL : O_TRUNC);
    const mode_t mode = executable ? 0777 : 0666;  // the umask takes off what it should
    const int fd = retry_on_eintr([&] { return ::open(path.c_str(), flags, mode); });
    if (fd < 0) throw_os_error("cannot create file", path);
    return File(fd, path);
}

bool File::is_open() const {
    return handle_ >= 0;
}

std::size_t File::read(void* buffer, std::size_t size) {
    // A short count is returned as it is, and zero means end of file, so callers loop until they
    // have what they need.
    const ssize_t n = retry_on_eintr([&] { return ::read(handle_, buffer, size); });
    if (n < 0) throw_os_error("cannot read file", path_);
    return static_cast<std::size_t>(n);
}

std::size_t File::read_at(void* buffer, std::size_t size, std::uint64_t offset) {
    const ssize_t n =
        retry_on_eintr([&] { return ::pread(handle_, buffer, size, static_cast<off_t>(offset)); });
    if (n < 0) throw_os_error("cannot read file", path_);
    return static_cast<std::size_t>(n);
}

void File::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by what it took; 100 bytes
        // taken as 60 and then 40 need two calls.
        const ssize_t n = retry_on_eintr([&] { return ::write(handle_, bytes, size); });
        if (n < 0) throw_os_error("cannot write file", path_);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void File::write_at(const void* data, std::size_t size, std::uint64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = retry_on_eintr(
            [&] { return ::pwrite(handle_, bytes, size, static_cast<off_t>(offset)); });
        if (n < 0) throw_os_error("cannot write file", path_);
        bytes += n;
        size -= static_cast<std::size_t>(n);
        // The offset moves with the data, because pwrite leaves the descriptor's own position
        // where it was.
        offset += static_cast<std::uint64_t>(n);
    }
}

void File::set_size(std::uint64_t size) {
    if (retry_on_eintr([&] { return ::ftruncate(handle_, static_cast<off_t>(size)); }) != 0)
        throw_os_error("cannot write file", path_);
}

void File::set_modification_time(FileTime time) {
    // The first entry is the access time, kept as it is by UTIME_OMIT; the second sets the
    // modification time to the nanosecond.
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)}};
    if (::futimens(handle_, times) != 0) throw_os_error("cannot set the time of file", path_);
}

FileStatus File::status() const {
    struct stat st {};
    if (::fstat(handle_, &st) != 0) throw_os_error("cannot access file", path_);
    return status_of(st);
}

void File::close() {
    // The handle is cleared before closing, so a throw leaves the File empty and the destructor
    // never closes the descriptor a second time.
    const int fd = std::exchange(handle_, -1);
    // After EINTR the descriptor is gone all the same (Linux): nothing to retry.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw_os_error("cannot write file", path_);
}

}  // namespace brix::os
