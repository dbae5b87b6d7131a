#include "tools/pack/payload_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "tools/pack/xz_file_writer.h"
#include "tools/pack/zstd_file_writer.h"
#include "valdex/archive/member_index.h"
#include "valdex/archive/utf8_locale.h"

namespace fs = std::filesystem;

namespace valdex::pack {

namespace {
constexpr std::size_t READ_BUFFER_SIZE = 1024 * 1024;

// A file being packed: read once, and checked to be the same afterwards.
class SourceFile {
  public:
    explicit SourceFile(const fs::path& path) : path_(path) {
        try {
            file_ = brix::os::File::open_read(path);
        } catch (const brix::os::OsError& e) {
            fail(e);
        }
        status_ = query();
    }

    const brix::os::FileStatus& status() const { return status_; }

    // Up to `size` bytes; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size) {
        try {
            return file_.read(buffer, size);
        } catch (const brix::os::OsError& e) {
            fail(e);
        }
    }

    // Throws unless the file still has the size and time it had when opened.
    void check_unchanged(std::uint64_t bytes_read) {
        char probe;
        const brix::os::FileStatus now = query();
        if (bytes_read != status_.size || read(&probe, 1) != 0 || now.size != status_.size ||
            now.modified != status_.modified)
            throw brix::UserError(path_.string() +
                                  " changed while it was packed; pack again when it is stable");
    }

  private:
    // The system's reason goes into the message: with the system error as
    // its cause, the user error would be reported as an unexpected one.
    [[noreturn]] void fail(const brix::os::OsError& error) const {
        throw brix::UserError("Cannot read " + path_.string() + ": " + error.reason());
    }

    brix::os::FileStatus query() const {
        brix::os::FileStatus status;
        try {
            status = file_.status();
        } catch (const brix::os::OsError& e) {
            fail(e);
        }
        if (status.type != brix::os::FileType::Regular)
            throw brix::UserError("Cannot pack " + path_.string() + ": it is not a regular file");
        return status;
    }

    fs::path path_;
    brix::os::File file_;
    brix::os::FileStatus status_;
};
}  // namespace

struct PayloadWriter::State {
    fs::path output;
    std::unique_ptr<CompressedWriter> compressor;  // the tar's; none for 7z
    std::vector<IndexedMember> members;            // the tar's, for its member index
    std::exception_ptr sink_error;
    Utf8LocaleScope utf8_names;  // before the writer: it keeps the character set it first sees
    archive* writer = archive_write_new();
    std::vector<char> buffer = std::vector<char>(READ_BUFFER_SIZE);

    ~State() { archive_write_free(writer); }

    // libarchive's output callback for the tar: into the compressor.
    static la_ssize_t write_compressed(archive* writer, void* client, const void* data,
                                       std::size_t size) {
        auto* state = static_cast<State*>(client);
        try {
            state->compressor->write(data, size);
            return static_cast<la_ssize_t>(size);
        } catch (...) {  // exceptions must not cross libarchive's C frames
            state->sink_error = std::current_exception();
            archive_set_error(writer, EIO, "write failed");
            return -1;
        }
    }

    void check(int status) {
        if (status >= ARCHIVE_WARN) return;
        if (sink_error) std::rethrow_exception(sink_error);
        const char* message = archive_error_string(writer);
        throw brix::UserError("Cannot write " + output.string() + ": " +
                              (message ? message : "archive writer error"));
    }
};

LevelRange level_range(ArchiveType kind) {
    switch (kind) {
        case ArchiveType::TarZstd:
            return {1, 19, 19};
        case ArchiveType::TarXz:
            return {0, 9, 6};
        case ArchiveType::SevenZip:
            break;
    }
    return {0, 9, 6};
}

PayloadWriter::PayloadWriter(ArchiveType kind, const fs::path& output, std::optional<int> level)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.output = output;
    const LevelRange range = level_range(kind);
    if (level && (*level < range.lowest || *level > range.highest))
        throw brix::UserError("Cannot write " + output.string() + ": the level must be " +
                              std::to_string(range.lowest) + " to " +
                              std::to_string(range.highest));
    const int chosen = level.value_or(range.preset);
    if (kind != ArchiveType::SevenZip) {
        // ustar where it suffices, pax headers for long or non-ASCII names and big files.
        archive_write_set_format_pax_restricted(s.writer);
        // Names are stored as the bytes they are: libarchive composes names it
        // reads as UTF-8 (NFC), but takes names marked as raw bytes as they are.
        s.check(archive_write_set_format_option(s.writer, "pax", "hdrcharset", "BINARY"));
        archive_write_set_bytes_in_last_block(s.writer, 1);
        if (kind == ArchiveType::TarZstd)
            s.compressor =
                std::make_unique<ZstdFileWriter>(output, ZstdWriterOptions{.level = chosen});
        else
            s.compressor = std::make_unique<XzFileWriter>(
                output, XzWriterOptions{.preset = static_cast<std::uint32_t>(chosen)});
        s.check(archive_write_open(s.writer, &s, nullptr, State::write_compressed, nullptr));
    } else {
        archive_write_set_format_7zip(s.writer);
        s.check(archive_write_set_format_option(s.writer, "7zip", "compression", "lzma2"));
        s.check(archive_write_set_format_option(s.writer, "7zip", "compression-level",
                                                std::to_string(chosen).c_str()));
        s.check(archive_write_open_filename(s.writer, output.c_str()));
    }
}

PayloadWriter::~PayloadWriter() = default;

PackedFile PayloadWriter::add_file(const std::string& name, const fs::path& source,
                                   const qv::AdvanceProgressFunction& advance) {
    State& s = *state_;
    SourceFile file(source);
    const brix::os::FileStatus& st = file.status();
    PackedFile packed;
    packed.size = st.size;
    packed.mtime = st.modified;

    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        &archive_entry_free);
    // Given in the (UTF-8) locale's form, not as UTF-8: libarchive composes
    // decomposed Unicode when it converts from UTF-8, and the name stored
    // must be the very bytes the manifest lists.
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), st.executable ? 0755 : 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(st.size));
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(st.modified.seconds),
                            static_cast<long>(st.modified.nanoseconds));
    // Everything before the header has been handed to libarchive's output
    // (the previous member's padding too: see below), so the bytes it has
    // taken are where the header starts in the uncompressed tar.
    if (s.compressor)
        s.members.push_back(
            {name, static_cast<std::uint64_t>(archive_filter_bytes(s.writer, 0)), st.size});
    s.check(archive_write_header(s.writer, entry.get()));

    auto hash = brix::digest::new_hash("xxh64");
    std::uint64_t done = 0;
    while (done < packed.size) {
        brix::check_interrupt();
        const std::size_t n = file.read(
            s.buffer.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(s.buffer.size(), packed.size - done)));
        if (n == 0) break;  // shorter than it was: check_unchanged reports it
        hash.update(s.buffer.data(), n);
        if (archive_write_data(s.writer, s.buffer.data(), n) != static_cast<la_ssize_t>(n))
            s.check(ARCHIVE_FATAL);
        done += n;
        if (advance) advance(static_cast<std::int64_t>(n));
    }
    file.check_unchanged(done);
    s.check(archive_write_finish_entry(s.writer));  // its padding, before the next header
    packed.hash = hash.hexdigest();
    return packed;
}

void PayloadWriter::finish() {
    State& s = *state_;
    s.check(archive_write_close(s.writer));
    if (!s.compressor) return;
    s.compressor->finish();
    MemberIndex index;
    std::error_code ec;
    index.archive_size = fs::file_size(s.output, ec);
    if (ec)
        throw brix::UserError("Cannot read the size of " + s.output.string() + ": " +
                              brix::os::error_reason(ec));
    index.starts = s.compressor->decode_starts();
    index.members = std::move(s.members);
    CompressedOutput file(member_index_path(s.output));
    const std::string bytes = serialize_member_index(index);
    file.write(bytes.data(), bytes.size());
    file.close();
}

}  // namespace valdex::pack
