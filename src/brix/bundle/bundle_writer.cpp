#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/bundle/member_table.h"
#include "brix/bundle/program_slot.h"
#include "brix/bundle/trailer.h"
#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/replacement_file.h"
#include "brix/os/utf8_path.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
constexpr std::size_t COPY_BUFFER_SIZE = 1024 * 1024;

// The system's reason goes into the message: a user error with the system
// error as its cause would be reported as an unexpected one.
[[noreturn]] void fail(const std::string& what, const fs::path& path, const os::OsError& error) {
    throw UserError(what + " " + os::path_utf8(path) + ": " + error.reason());
}

// The output under a temporary name until `commit` renames it; it counts
// the bytes written.
class OutputFile {
  public:
    explicit OutputFile(const fs::path& target) : target_(target) {
        try {
            file_.emplace(target, /*executable=*/true);
        } catch (const os::OsError& e) {
            fail("Cannot write", target_, e);
        }
    }

    void write(const void* data, std::size_t size) {
        try {
            file_->write(data, size);
        } catch (const os::OsError& e) {
            fail("Cannot write", target_, e);
        }
        written_ += size;
    }
    // Writes over bytes written before.
    void write_at(const void* data, std::size_t size, std::uint64_t offset) {
        try {
            file_->write_at(data, size, offset);
        } catch (const os::OsError& e) {
            fail("Cannot write", target_, e);
        }
    }
    std::uint64_t written() const { return written_; }

    void commit() {
        try {
            file_->commit();
        } catch (const os::OsError& e) {
            fail("Cannot write", target_, e);
        }
    }

  private:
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
        } catch (const os::OsError& e) {
            fail("Cannot read", file.path(), e);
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
    } catch (const os::OsError& e) {
        fail("Cannot read", file, e);
    }
}

// Where a marker occurs in bytes fed piece by piece.
class MarkerSearch {
  public:
    explicit MarkerSearch(std::string marker) : marker_(std::move(marker)) {}

    void feed(const char* data, std::size_t size) {
        window_.append(data, size);
        for (std::size_t at = window_.find(marker_); at != std::string::npos;
             at = window_.find(marker_, at + 1))
            found_.push_back(window_start_ + at);
        // What is kept is shorter than the marker, so no place is found twice.
        const std::size_t keep = std::min(window_.size(), marker_.size() - 1);
        window_start_ += window_.size() - keep;
        window_.erase(0, window_.size() - keep);
    }
    const std::vector<std::uint64_t>& found() const { return found_; }

  private:
    std::string marker_;
    std::string window_;
    std::uint64_t window_start_ = 0;
    std::vector<std::uint64_t> found_;
};

// Copies the first `size` bytes of `exe` (its program part), with the
// payload's offset, which is `size`, in its block for it when it has one.
void copy_program_part(const fs::path& exe, std::uint64_t size, OutputFile& out) {
    os::File file = open_source(exe);
    MarkerSearch slots(program_slot_marker());
    read_whole(file, size, [&](const char* data, std::size_t n) {
        out.write(data, n);
        slots.feed(data, n);
    });
    // A program without the block (an older one, or none of ours) is
    // bundled as it is: it could not read the block anyway.
    if (slots.found().empty()) return;
    if (slots.found().size() > 1)
        throw UserError("Cannot bundle " + os::path_utf8(exe) + ": it marks " +
                        std::to_string(slots.found().size()) +
                        " places for its payload's offset, where a valdex program marks one");
    const std::uint64_t at = slots.found().front() + PROGRAM_SLOT_MARKER_SIZE;
    if (at + 8 > size) return;  // no room for the offset: not the block
    unsigned char offset[8];
    try {
        if (file.read_at(offset, sizeof offset, at) != sizeof offset)
            throw os::OsError("cannot read file", exe, EIO);  // it shrank meanwhile
    } catch (const os::OsError& e) {
        fail("Cannot read", exe, e);
    }
    // A bundle says where its payload starts; one whose payload is not
    // there was cut short, and copying it would carry the rest along.
    if (const std::uint64_t was = detail::get_le(offset, 8); was != 0 && was != size)
        throw UserError("Cannot bundle " + os::path_utf8(exe) +
                        ": it is a damaged bundle, its resources cut off or altered; bundle the "
                        "program it was made from");
    detail::put_le(offset, size, 8);
    out.write_at(offset, sizeof offset, at);
}

// Plain ASCII without control characters: the payload's names never depend
// on a character set, whatever locale the running program has.
bool is_plain_ascii(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The payload (the tar stream, then the member table) goes to the output
// and into the checksum.
struct PayloadSink {
    explicit PayloadSink(OutputFile& output) : out(&output) {}
    OutputFile* out;
    digest::Hash hash = digest::new_hash("xxh64");
    std::exception_ptr error;

    void write(const void* data, std::size_t size) {
        out->write(data, size);
        hash.update(data, size);
    }
};

la_ssize_t write_payload(archive* writer, void* client, const void* data, std::size_t size) {
    auto* sink = static_cast<PayloadSink*>(client);
    try {
        sink->write(data, size);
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
        BundledFile listed;
        if (directory) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
        } else {
            source = open_source(file);
            os::FileStatus status;
            try {
                status = source->status();
            } catch (const os::OsError& e) {
                fail("Cannot read", file, e);
            }
            listed.size = status.size;
            listed.executable = status.executable;
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), status.executable ? 0755 : 0644);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(listed.size));
        }
        archive_entry_set_pathname(entry.get(), name.c_str());
        check(archive_write_header(writer_, entry.get()));
        if (!source) return;
        // The header is written: the tar stream so far ends where the data starts.
        listed.name = name;
        listed.offset = static_cast<std::uint64_t>(archive_filter_bytes(writer_, 0));
        auto hash = digest::new_hash("xxh64");
        read_whole(*source, listed.size, [&](const char* data, std::size_t n) {
            hash.update(data, n);
            if (archive_write_data(writer_, data, n) != static_cast<la_ssize_t>(n))
                check(ARCHIVE_FATAL);
        });
        listed.hash = hash.hexdigest();
        files_.push_back(std::move(listed));
    }

    // Ends the tar stream; returns the payload's member table, which follows it.
    std::string finish() {
        check(archive_write_close(writer_));
        return encode_member_table(files_);
    }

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
    std::vector<BundledFile> files_;
};
}  // namespace

void write_bundle(const fs::path& exe, const fs::path& resource_root, const fs::path& output) {
    // A program that is already a bundle gives only its program part.
    std::optional<PayloadLocation> existing;
    std::uint64_t program_size = 0;
    try {
        existing = find_payload(exe);
        program_size = existing ? existing->offset : os::file_status(exe).size;
    } catch (const os::OsError& e) {
        fail("Cannot read", exe, e);
    }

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
        throw UserError("Cannot read the resource directory " + os::path_utf8(resource_root) +
                        ": " + os::error_reason(ec));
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
        const std::string table = payload.finish();
        sink.write(table.data(), table.size());
        where.table_size = static_cast<std::uint32_t>(table.size());
        if (where.table_size != table.size())
            throw UserError("Cannot bundle " + os::path_utf8(resource_root) +
                            ": too many resources for the table of a bundle");
    }
    where.size = out.written() - where.offset;
    where.hash = sink.hash.hexdigest();
    const TrailerBytes trailer = encode_trailer(where);
    out.write(trailer.data(), trailer.size());
    out.commit();
}

}  // namespace brix::bundle
