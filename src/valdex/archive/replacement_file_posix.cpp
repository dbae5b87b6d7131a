/*
 * Implements ReplacementFile on POSIX. A hidden sibling is created exclusively under a random name
 * and written with positioned writes that may leave holes. It is then sized, timestamped, closed
 * and renamed over the target. While fd_ is open, discard (run by the destructor) closes and
 * unlinks the sibling.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "valdex/archive/archive_error.h"
#include "valdex/archive/replacement_file.h"

namespace fs = std::filesystem;

namespace valdex {

namespace {
// Keeps a temporary name within the usual 255-byte limit however long the target's name is.
constexpr std::size_t MAX_NAME_PART = 200;

std::string random_suffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(10, '0');
    for (char& c : suffix) c = DIGITS[generator() % (sizeof(DIGITS) - 1)];
    return suffix;
}

[[noreturn]] void throw_write_error(const fs::path& target, int err) {
    throw DestinationError("Cannot write " + target.string(), err);
}
}  // namespace

ReplacementFile::ReplacementFile(fs::path target, bool executable) : target_(std::move(target)) {
    const std::string name = target_.filename().string().substr(0, MAX_NAME_PART);
    const mode_t mode = executable ? 0777 : 0666;  // the umask takes off what it should
    // A name clash (EEXIST) draws a new suffix; any other error, or a clash on the 101st try,
    // throws.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = target_.parent_path() / ("." + name + "." + random_suffix() + ".valdex-part");
        // O_EXCL with O_NOFOLLOW refuses to open through anything already at the temporary name, a
        // symlink included.
        fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) throw_write_error(target_, errno);
    }
}

ReplacementFile::~ReplacementFile() {
    discard();
}

void ReplacementFile::discard() noexcept {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        unlink(temp_.c_str());
    }
}

void ReplacementFile::write_at(const void* data, std::size_t size, std::uint64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;  // Ctrl+C is seen by the caller's loop
            throw_write_error(target_, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // end_ keeps the furthest byte written, so commit can skip ftruncate when the size already
    // matches.
    if (offset + size > end_) end_ = offset + size;
}

FileIdentity ReplacementFile::commit(std::uint64_t size, std::optional<std::int64_t> mtime_ns) {
    if (size != end_ && ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw_write_error(target_, errno);
    if (mtime_ns) {
        // Floor division, so times before 1970 keep a non-negative nanosecond part.
        std::int64_t seconds = *mtime_ns / 1'000'000'000;
        std::int64_t nanos = *mtime_ns % 1'000'000'000;
        if (nanos < 0) {
            nanos += 1'000'000'000;
            --seconds;
        }
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(seconds), static_cast<long>(nanos)}};
        if (futimens(fd_, times) != 0) throw_write_error(target_, errno);
    }
    // fstat runs before close while the descriptor still names the temporary; rename keeps its
    // device and inode.
    struct stat st {};
    if (fstat(fd_, &st) != 0) throw_write_error(target_, errno);
    // close() can report a delayed write failure (NFS, quotas); it must not be ignored.
    const int fd = fd_;
    // Cleared before close so the destructor's discard neither closes it again nor unlinks; the
    // paths below unlink themselves.
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) {
        const int err = errno;
        unlink(temp_.c_str());
        throw_write_error(target_, err);
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        unlink(temp_.c_str());
        throw_write_error(target_, err);
    }
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace valdex
