#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/bundle/trailer.h"
#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
constexpr std::size_t COPY_BUFFER_SIZE = 1024 * 1024;

std::exception_ptr os_error(int err) {
    return std::make_exception_ptr(std::system_error(err, std::generic_category()));
}

// The output file under a temporary name until `commit` renames it.
class OutputFile {
  public:
    explicit OutputFile(fs::path target) : target_(std::move(target)) {
        std::random_device random;
        temp_ = target_;
        temp_ += ".part-" + std::to_string(random()) + std::to_string(getpid());
        fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        if (fd_ < 0) throw UserError("Cannot write " + target_.string(), os_error(errno));
    }
    ~OutputFile() {
        if (fd_ >= 0) close(fd_);
        if (!committed_) unlink(temp_.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw UserError("Cannot write " + target_.string(), os_error(errno));
            bytes += n;
            size -= static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
        }
    }
    std::uint64_t written() const { return written_; }

    void commit() {
        const int fd = fd_;
        fd_ = -1;
        if ((close(fd) != 0 && errno != EINTR) || rename(temp_.c_str(), target_.c_str()) != 0)
            throw UserError("Cannot write " + target_.string(), os_error(errno));
        committed_ = true;
    }

  private:
    fs::path target_;
    fs::path temp_;
    int fd_ = -1;
    bool committed_ = false;
    std::uint64_t written_ = 0;
};

// Copies the first `size` bytes of `exe` (its program part).
void copy_program_part(const fs::path& exe, std::uint64_t size, OutputFile& out) {
    const int fd = open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UserError("Cannot read " + exe.string(), os_error(errno));
    std::vector<char> buffer(COPY_BUFFER_SIZE);
    std::uint64_t left = size;
    try {
        while (left > 0) {
            check_interrupt();
            const ssize_t n = read(fd, buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw UserError("Cannot read " + exe.string(), n < 0 ? os_error(errno) : nullptr);
            out.write(buffer.data(), static_cast<std::size_t>(n));
            left -= static_cast<std::uint64_t>(n);
        }
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

// Plain ASCII without control characters: the payload's names never depend
// on a character set, whatever locale the running program has.
bool is_plain_ascii(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The payload's tar stream goes to the output and into the checksum.
struct PayloadSink {
    explicit PayloadSink(OutputFile& output) : out(&output) {}
    OutputFile* out;
    digest::Hash hash = digest::new_hash("xxh64");
    std::exception_ptr error;
};

la_ssize_t write_payload(archive* writer, void* client, const void* data, std::size_t size) {
    auto* sink = static_cast<PayloadSink*>(client);
    try {
        sink->out->write(data, size);
        sink->hash.update(data, size);
        return static_cast<la_ssize_t>(size);
    } catch (...) {  // exceptions must not cross libarchive's C frames
        sink->error = std::current_exception();
        archive_set_error(writer, EIO, "write failed");
        return -1;
    }
}

class PayloadWriter {
  public:
    explicit PayloadWriter(PayloadSink& sink) : sink_(sink), writer_(archive_write_new()) {
        archive_write_set_format_ustar(writer_);
        archive_write_set_bytes_in_last_block(writer_, 1);  // no padding to 10 KiB
        check(archive_write_open(writer_, &sink_, nullptr, write_payload, nullptr));
    }
    ~PayloadWriter() { archive_write_free(writer_); }
    PayloadWriter(const PayloadWriter&) = delete;
    PayloadWriter& operator=(const PayloadWriter&) = delete;

    void add(const fs::path& file, const std::string& name, bool directory) {
        if (!is_plain_ascii(name))
            throw UserError("Cannot bundle " + file.string() +
                            ": resource names must be plain ASCII");
        archive_entry* entry = archive_entry_new();
        struct stat st {};
        int fd = -1;
        try {
            if (directory) {
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, 0755);
            } else {
                fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || fstat(fd, &st) != 0)
                    throw UserError("Cannot read " + file.string(), os_error(errno));
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, (st.st_mode & 0111) ? 0755 : 0644);
                archive_entry_set_size(entry, st.st_size);
            }
            archive_entry_set_pathname(entry, name.c_str());
            check(archive_write_header(writer_, entry));
            if (fd >= 0) copy_data(fd, file, static_cast<std::uint64_t>(st.st_size));
        } catch (...) {
            if (fd >= 0) close(fd);
            archive_entry_free(entry);
            throw;
        }
        if (fd >= 0) close(fd);
        archive_entry_free(entry);
    }

    void finish() { check(archive_write_close(writer_)); }

  private:
    void copy_data(int fd, const fs::path& file, std::uint64_t size) {
        std::vector<char> buffer(COPY_BUFFER_SIZE);
        std::uint64_t left = size;
        while (left > 0) {
            check_interrupt();
            const ssize_t n = read(fd, buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw UserError("Cannot read " + file.string() +
                                    (n == 0 ? ": it became shorter while it was bundled" : ""),
                                n < 0 ? os_error(errno) : nullptr);
            if (archive_write_data(writer_, buffer.data(), static_cast<std::size_t>(n)) != n)
                check(ARCHIVE_FATAL);
            left -= static_cast<std::uint64_t>(n);
        }
    }

    void check(int status) {
        if (status >= ARCHIVE_WARN) return;
        if (sink_.error) std::rethrow_exception(sink_.error);
        const char* message = archive_error_string(writer_);
        throw UserError(std::string("Cannot write the bundle payload: ") +
                        (message ? message : "unknown error"));
    }

    PayloadSink& sink_;
    archive* writer_;
};
}  // namespace

void write_bundle(const fs::path& exe, const fs::path& resource_root, const fs::path& output) {
    // A program that is already a bundle gives only its program part.
    const auto existing = find_payload(exe);
    const std::uint64_t program_size = existing ? existing->offset : fs::file_size(exe);

    std::vector<std::pair<std::string, fs::directory_entry>> resources;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(resource_root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        if (entry.is_symlink() || (!entry.is_directory() && !entry.is_regular_file()))
            throw UserError("Cannot bundle " + entry.path().string() +
                            ": only regular files and directories can be bundled");
        resources.emplace_back(fs::relative(entry.path(), resource_root).generic_string(), entry);
    }
    if (ec)
        throw UserError("Cannot read the resource directory " + resource_root.string(),
                        std::make_exception_ptr(std::system_error(ec)));
    // Sorted, so that parents come before their content and bundles are reproducible.
    std::sort(resources.begin(), resources.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    OutputFile out(output);
    copy_program_part(exe, program_size, out);
    PayloadSink sink(out);
    PayloadLocation where;
    where.offset = out.written();
    {
        PayloadWriter payload(sink);
        for (const auto& [name, entry] : resources)
            payload.add(entry.path(), name, entry.is_directory());
        payload.finish();
    }
    where.size = out.written() - where.offset;
    where.hash = sink.hash.hexdigest();
    const TrailerBytes trailer = encode_trailer(where);
    out.write(trailer.data(), trailer.size());
    out.commit();
}

}  // namespace brix::bundle
