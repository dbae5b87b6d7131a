#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/bundle/member_table.h"
#include "brix/bundle/trailer.h"
#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
constexpr std::size_t READ_BUFFER_SIZE = 1024 * 1024;

// Reads the payload's byte range of the program file for libarchive,
// feeding every byte into the checksum on the way.
struct PayloadSource {
    PayloadSource(os::File& source, std::uint64_t begin, std::uint64_t stop)
        : file(source), next(begin), end(stop) {}
    os::File& file;
    std::uint64_t next;  // file offset of the next byte
    std::uint64_t end;   // one past the payload's last byte
    std::vector<char> buffer = std::vector<char>(READ_BUFFER_SIZE);
    digest::Hash hash = digest::new_hash("xxh64");
    std::exception_ptr error;  // kept here: exceptions must not cross libarchive's C frames

    // The next piece of the payload; empty at its end. Sets `error` on failure.
    std::size_t read_next() {
        const std::size_t want = std::min<std::uint64_t>(buffer.size(), end - next);
        if (want == 0) return 0;
        try {
            const std::size_t n = file.read_at(buffer.data(), want, next);
            if (n == 0)
                throw os::OsError("cannot read file", file.path(),
                                  EIO);  // shorter than its trailer says
            hash.update(buffer.data(), n);
            next += n;
            return n;
        } catch (const os::OsError&) {
            error = std::current_exception();
            return 0;
        }
    }
};

la_ssize_t read_payload(archive* reader, void* client, const void** data) {
    auto* source = static_cast<PayloadSource*>(client);
    const std::size_t n = source->read_next();
    if (source->error) {
        archive_set_error(reader, EIO, "read failed");
        return -1;
    }
    *data = source->buffer.data();
    return static_cast<la_ssize_t>(n);
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Writes the data of the reader's current entry into `out`.
template <typename Fail>
void copy_entry_data(archive* reader, os::File& out, const Fail& fail) {
    for (;;) {
        check_interrupt();
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) return;
        if (status != ARCHIVE_OK) fail();
        out.write_at(block, size, static_cast<std::uint64_t>(offset));
    }
}
}  // namespace

std::optional<PayloadLocation> find_payload(const fs::path& exe) {
    os::File file = os::File::open_read(exe);
    const std::uint64_t size = file.status().size;
    if (size < TRAILER_SIZE) return std::nullopt;
    TrailerBytes bytes{};
    if (file.read_at(bytes.data(), bytes.size(), size - TRAILER_SIZE) != bytes.size())
        throw os::OsError("cannot read file", exe, EIO);  // it shrank meanwhile
    return decode_trailer(bytes, size, exe);
}

void unpack_payload(const fs::path& exe, const PayloadLocation& where, const fs::path& dest_dir) {
    os::File file = os::File::open_read(exe);
    PayloadSource source(file, where.offset, where.offset + where.size);

    ArchivePtr reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    const auto fail = [&] {
        if (source.error) std::rethrow_exception(source.error);
        const char* message = archive_error_string(reader.get());
        throw BundleError(damaged(exe) + "its bundled resources cannot be unpacked (" +
                          (message ? message : "unreadable") + ")");
    };
    if (archive_read_open(reader.get(), &source, nullptr, read_payload, nullptr) != ARCHIVE_OK)
        fail();
    // Only plain files and directories with checked names are made, below a
    // directory that is this user's alone: nothing can lead them elsewhere.
    for (;;) {
        check_interrupt();
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) fail();
        const char* raw = archive_entry_pathname(entry);
        const std::string name = raw ? raw : "";
        const auto type = archive_entry_filetype(entry);
        if (!is_safe_name(name) || archive_entry_hardlink(entry) ||
            (type != AE_IFREG && type != AE_IFDIR))
            throw BundleError(damaged(exe) + "its bundled resources hold an unexpected entry '" +
                              name + "'");
        const fs::path path = dest_dir / name;
        std::error_code ec;
        fs::create_directories(type == AE_IFDIR ? path : path.parent_path(), ec);
        if (ec) throw os::OsError("cannot create directory", path, ec);
        if (type == AE_IFDIR) continue;
        // A name given twice is refused, not overwritten.
        os::File out =
            os::File::create(path, os::File::Create::New, (archive_entry_perm(entry) & 0111) != 0);
        copy_entry_data(reader.get(), out, fail);
        out.close();
    }
    // The checksum covers the whole payload, also what follows the tar's end marker.
    while (source.read_next() > 0) {
    }
    if (source.error) std::rethrow_exception(source.error);
    if (source.hash.hexdigest() != where.hash)
        throw BundleError(damaged(exe) + "its bundled resources fail their checksum");
}

std::optional<std::vector<BundledFile>> read_member_table(const fs::path& exe,
                                                          const PayloadLocation& where) {
    if (where.table_size == 0) return std::nullopt;
    os::File file = os::File::open_read(exe);
    std::string bytes(where.table_size, '\0');
    const std::uint64_t files_end = where.size - where.table_size;
    if (file.read_at(bytes.data(), bytes.size(), where.offset + files_end) != bytes.size())
        throw BundleError(damaged(exe) + TRUNCATED);  // it shrank meanwhile
    return decode_member_table(bytes, files_end, exe);
}

namespace {
// Reads `file` of the payload at `where` piece by piece into `take(data,
// size)`, then checks what it read against the file's checksum.
template <typename Take>
void read_bundled(const fs::path& exe, const PayloadLocation& where, const BundledFile& file,
                  const Take& take) {
    os::File source = os::File::open_read(exe);
    std::vector<char> buffer(std::min<std::uint64_t>(file.size, READ_BUFFER_SIZE));
    auto hash = digest::new_hash("xxh64");
    for (std::uint64_t done = 0; done < file.size;) {
        check_interrupt();
        const std::size_t want = std::min<std::uint64_t>(buffer.size(), file.size - done);
        const std::size_t n =
            source.read_at(buffer.data(), want, where.offset + file.offset + done);
        if (n == 0) throw BundleError(damaged(exe) + TRUNCATED);  // it shrank meanwhile
        hash.update(buffer.data(), n);
        take(buffer.data(), n);
        done += n;
    }
    if (hash.hexdigest() != file.hash)
        throw BundleError(damaged(exe) + "its bundled resource '" + file.name +
                          "' fails its checksum");
}
}  // namespace

std::string read_bundled_file(const fs::path& exe, const PayloadLocation& where,
                              const BundledFile& file) {
    std::string bytes;
    bytes.reserve(file.size);
    read_bundled(exe, where, file,
                 [&](const char* data, std::size_t size) { bytes.append(data, size); });
    return bytes;
}

void unpack_bundled_file(const fs::path& exe, const PayloadLocation& where, const BundledFile& file,
                         const fs::path& target) {
    os::File out = os::File::create(target, os::File::Create::New, file.executable);
    try {
        read_bundled(exe, where, file,
                     [&](const char* data, std::size_t size) { out.write(data, size); });
        out.close();
    } catch (...) {
        // Nothing damaged or half-written stays under the resource's name.
        out = os::File();
        std::error_code ec;
        fs::remove(target, ec);
        throw;
    }
}

}  // namespace brix::bundle
