#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/bundle/trailer.h"
#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
constexpr std::size_t READ_BUFFER_SIZE = 1024 * 1024;

class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const fs::path& file) : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw fs::filesystem_error("cannot open", file,
                                       std::error_code(errno, std::generic_category()));
    }
    ~ReadOnlyFile() { close(fd_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Reads the payload's byte range of the program file for libarchive,
// feeding every byte into the checksum on the way.
struct PayloadSource {
    PayloadSource(int file, std::uint64_t begin, std::uint64_t stop)
        : fd(file), next(begin), end(stop) {}
    int fd;
    std::uint64_t next;  // file offset of the next byte
    std::uint64_t end;   // one past the payload's last byte
    std::vector<char> buffer = std::vector<char>(READ_BUFFER_SIZE);
    digest::Hash hash = digest::new_hash("xxh64");
    int error = 0;

    // The next piece of the payload; empty at its end. Sets `error` on failure.
    std::size_t read_next() {
        const std::size_t want = std::min<std::uint64_t>(buffer.size(), end - next);
        for (;;) {
            if (want == 0) return 0;
            const ssize_t n = pread(fd, buffer.data(), want, static_cast<off_t>(next));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;  // shorter than its trailer says
                return 0;
            }
            hash.update(buffer.data(), static_cast<std::size_t>(n));
            next += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
    }
};

la_ssize_t read_payload(archive* reader, void* client, const void** data) {
    auto* source = static_cast<PayloadSource*>(client);
    const std::size_t n = source->read_next();
    if (source->error) {
        archive_set_error(reader, source->error, "read failed");
        return -1;
    }
    *data = source->buffer.data();
    return static_cast<la_ssize_t>(n);
}

bool is_safe_name(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;
}  // namespace

std::optional<PayloadLocation> find_payload(const fs::path& exe) {
    const ReadOnlyFile file(exe);
    struct stat st {};
    if (fstat(file.fd(), &st) != 0)
        throw fs::filesystem_error("cannot query", exe,
                                   std::error_code(errno, std::generic_category()));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < TRAILER_SIZE) return std::nullopt;
    TrailerBytes bytes{};
    const ssize_t n = pread(file.fd(), bytes.data(), bytes.size(), st.st_size - TRAILER_SIZE);
    if (n != static_cast<ssize_t>(bytes.size()))
        throw fs::filesystem_error("cannot read", exe,
                                   std::error_code(n < 0 ? errno : EIO, std::generic_category()));
    return decode_trailer(bytes, size, exe);
}

void unpack_payload(const fs::path& exe, const PayloadLocation& where, const fs::path& dest_dir) {
    const std::string damaged = "The program file " + exe.string() + " is damaged: ";
    const ReadOnlyFile file(exe);
    PayloadSource source(file.fd(), where.offset, where.offset + where.size);

    ArchivePtr reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    ArchivePtr writer(archive_write_disk_new());
    // Names are checked below and placed under the destination's real path;
    // these flags refuse anything that could still lead out of it.
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                          ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const fs::path real_dest = fs::canonical(dest_dir);
    // The reason goes into the message, not into a system error as cause:
    // an error is reported as the user's to mend only when its deepest cause is.
    const auto fail = [&](archive* a) {
        const int err = source.error ? source.error : archive_errno(a);
        const char* message = archive_error_string(a);
        std::string reason = message ? message : "unreadable";
        if (source.error) reason += ": " + std::generic_category().message(err);
        throw BundleError(damaged + "its bundled resources cannot be unpacked (" + reason + ")");
    };
    if (archive_read_open(reader.get(), &source, nullptr, read_payload, nullptr) != ARCHIVE_OK)
        fail(reader.get());
    for (;;) {
        check_interrupt();
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) fail(reader.get());
        const char* raw = archive_entry_pathname(entry);
        const std::string name = raw ? raw : "";
        const auto type = archive_entry_filetype(entry);
        if (!is_safe_name(name) || archive_entry_hardlink(entry) ||
            (type != AE_IFREG && type != AE_IFDIR))
            throw BundleError(damaged + "its bundled resources hold an unexpected entry '" + name +
                              "'");
        archive_entry_set_pathname(entry, (real_dest / name).c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) fail(writer.get());
        for (;;) {
            check_interrupt();
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            const int data_status = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (data_status == ARCHIVE_EOF) break;
            if (data_status != ARCHIVE_OK) fail(reader.get());
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                fail(writer.get());
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) fail(writer.get());
    }
    // The checksum covers the whole payload, also what follows the tar's end marker.
    while (source.read_next() > 0) {
    }
    if (source.error) fail(reader.get());
    if (source.hash.hexdigest() != where.hash)
        throw BundleError(damaged + "its bundled resources fail their checksum");
}

}  // namespace brix::bundle
