#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/bundle/trailer.h"
#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/replacement_file.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
constexpr std::size_t COPY_BUFFER_SIZE = 1024 * 1024;

// The output under a temporary name until `commit` renames it; it counts
// the bytes written.
class OutputFile {
  public:
    explicit OutputFile(const fs::path& target) : target_(target) {
        try {
            file_.emplace(target, /*executable=*/true);
        } catch (const os::OsError&) {
            fail();
        }
    }

    void write(const void* data, std::size_t size) {
        try {
            file_->write(data, size);
        } catch (const os::OsError&) {
            fail();
        }
        written_ += size;
    }
    std::uint64_t written() const { return written_; }

    void commit() {
        try {
            file_->commit();
        } catch (const os::OsError&) {
            fail();
        }
    }

  private:
    [[noreturn]] void fail() const {
        throw UserError("Cannot write " + target_.string(), std::current_exception());
    }

    fs::path target_;
    std::optional<os::ReplacementFile> file_;
    std::uint64_t written_ = 0;
};

// Reads all of `file`, `size` bytes, block by block into `take(data, size)`.
// Throws UserError naming the file when it cannot be read or is shorter.
template <typename Take>
void read_whole(os::File& file, std::uint64_t size, const Take& take) {
    std::vector<char> buffer(COPY_BUFFER_SIZE);
    std::uint64_t left = size;
    while (left > 0) {
        check_interrupt();
        std::size_t n = 0;
        try {
            n = file.read(buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
        } catch (const os::OsError&) {
            throw UserError("Cannot read " + file.path().string(), std::current_exception());
        }
        if (n == 0)
            throw UserError("Cannot read " + file.path().string() +
                            ": it became shorter while it was bundled");
        take(buffer.data(), n);
        left -= n;
    }
}

// Opens `file` for reading. Throws UserError naming it.
os::File open_source(const fs::path& file) {
    try {
        return os::File::open_read(file);
    } catch (const os::OsError&) {
        throw UserError("Cannot read " + file.string(), std::current_exception());
    }
}

// Copies the first `size` bytes of `exe` (its program part).
void copy_program_part(const fs::path& exe, std::uint64_t size, OutputFile& out) {
    os::File file = open_source(exe);
    read_whole(file, size, [&](const char* data, std::size_t n) { out.write(data, n); });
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
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        std::optional<os::File> source;
        std::uint64_t size = 0;
        if (directory) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
        } else {
            source = open_source(file);
            const os::FileStatus status = source->status();
            size = status.size;
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), status.executable ? 0755 : 0644);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        }
        archive_entry_set_pathname(entry.get(), name.c_str());
        check(archive_write_header(writer_, entry.get()));
        if (source)
            read_whole(*source, size, [&](const char* data, std::size_t n) {
                if (archive_write_data(writer_, data, n) != static_cast<la_ssize_t>(n))
                    check(ARCHIVE_FATAL);
            });
    }

    void finish() { check(archive_write_close(writer_)); }

  private:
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
