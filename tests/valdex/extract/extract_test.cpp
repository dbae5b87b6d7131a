// The extraction run in-process on payloads made by the packer and by the
// system's tar, xz and 7zz, checking console lines, log records and files.
#include "valdex/extract/extract.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "brix/digest/file_time.h"
#include "brix/digest/hash.h"
#include "brix/errors/user_error.h"
#include "brix/json/json.h"
#include "brix/logging/basic_config.h"
#include "brix/logging/logger.h"
#include "brix/os/directory.h"
#include "brix/os/file.h"
#include "brix/os/utf8_path.h"
#include "brix/resources/resource_path.h"
#include "brix/runmode/debug_ctx.h"
#include "brix/text/strip_ansi.h"
#include "brix/textfile/exe_filename.h"
#include "qv/output.h"
#include "tools/pack/packer.h"
#include "valdex/archive/member_index.h"
#include "valdex/archive/test_archives.h"
#include "valdex/extract/file_check.h"
#include "valdex/extract/installed_record.h"
#include "valdex/extract/report.h"
#include "valdex/extract/uninstall.h"
#include "valdex/extract/verify.h"

namespace valdex {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using valdex::testing::read_file;
using valdex::testing::run_command;
using valdex::testing::TempDir;
using valdex::testing::write_file;

// Every kind of archive the packer writes, by name.
const std::pair<ArchiveType, const char*> ARCHIVE_KINDS[] = {
    {ArchiveType::TarXz, "tar.xz"},
    {ArchiveType::TarZstd, "tar.zst"},
    {ArchiveType::SevenZip, "7z"},
};

std::int64_t mtime_ns(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// A source tree of a few files in nested folders, packed beside a pretend
// program file; console output and log records are captured.
class ExtractTest : public ::testing::Test {
  protected:
    void SetUp() override {
        src_ = root_ / "src";
        out_ = root_ / "out";
        dest_ = root_ / "dest";
        write_file(src_ / "bin/tool.exe", std::string(70000, 'x') + "tool");
        write_file(src_ / "bin/lib/a.dll", "library a");
        write_file(src_ / "share/doc/readme.txt", "read me\n");
        write_file(src_ / "share/empty.dat", "");
        write_file(src_ / "name with blanks.txt", "blanks");
        write_file(root_ / "program", "a pretend program");
        qv::set_output_for_tests(&out_text_);
        brix::logging::basic_config({.level = brix::logging::DEBUG,
                                     .format = "%(levelname)s:%(name)s:%(message)s",
                                     .stream = &log_text_,
                                     .force = true});
        brix::textfile::override_exe_filename_for_tests(out_ / "valdex");
    }

    void TearDown() override {
        qv::set_output_for_tests(nullptr);
        brix::logging::basic_config({.level = brix::logging::CRITICAL, .force = true});
        brix::textfile::override_exe_filename_for_tests(std::nullopt);
        brix::reset_debug_ctx_for_tests();
    }

    // What the packer is asked to pack `src` into `out` beside the pretend program.
    pack::PackOptions pack_options(const fs::path& src, const fs::path& out,
                                   ArchiveType kind) const {
        pack::PackOptions options;
        options.src_dir = src;
        options.out_dir = out;
        options.archive_type = kind;
        options.exe = root_ / "program";
        return options;
    }
    void pack(ArchiveType kind = ArchiveType::TarXz) { pack::pack(pack_options(src_, out_, kind)); }

    fs::path bin_dir() const { return out_ / BIN_DIR_NAME / TESSEL_BINARIES_SUBDIR_NAME; }
    Manifest manifest() const { return read_manifest_file(bin_dir() / "manifest.json"); }
    void set_manifest(const Manifest& manifest) {
        write_manifest_file(bin_dir() / "manifest.json", manifest);
    }
    // Changes the manifest's entry for `path` in place.
    void edit_entry(const std::string& path, const std::function<void(FileInfo&)>& change) {
        Manifest m = manifest();
        FileInfos binaries;
        for (auto [rel_path, info] : m.binaries) {
            if (rel_path.str() == path) change(info);
            binaries.add(rel_path, info);
        }
        m.binaries = binaries;
        set_manifest(m);
    }

    // Console lines without escapes, and without the final state of the
    // decompression display (its times vary).
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        std::istringstream in(brix::text::strip_ansi(out_text_.str()));
        for (std::string line; std::getline(in, line);)
            if (line.find("Decompressing...") == std::string::npos) result.push_back(line);
        out_text_.str("");
        return result;
    }
    bool showed_decompression() const {
        return out_text_.str().find("Decompressing...") != std::string::npos;
    }

    std::string log() {
        std::string text = log_text_.str();
        log_text_.str("");
        return text;
    }

    // The message of the user error that extract() raises.
    std::string extract_error() {
        try {
            extract(dest_);
        } catch (const brix::UserError& e) {
            return e.what();
        }
        ADD_FAILURE() << "no user error";
        return {};
    }

    TempDir tmp_;
    fs::path root_ = tmp_.path(), src_, out_, dest_;
    std::ostringstream out_text_, log_text_;
};

TEST_F(ExtractTest, FreshRunThenNothingToDo) {
    for (const auto kind : {ArchiveType::TarXz, ArchiveType::TarZstd}) {
        SCOPED_TRACE(kind == ArchiveType::TarXz ? "tar.xz" : "tar.zst");
        fs::remove_all(dest_);
        pack(kind);
        log();
        extract(dest_);
        const std::string size = std::to_string(70004 + 9 + 8 + 0 + 6);
        EXPECT_EQ(lines(), (std::vector<std::string>{
                               "Extracting Tessel binaries to " + dest_.string() + "...",
                               "    Checking existing files...",
                               "    5 files (" + size + " bytes) to be decompressed.",
                               "    Checking existing files...",
                               "Binaries extracted successfully.",
                           }));
        for (const auto& [path, info] : manifest().binaries) {
            EXPECT_EQ(read_file(dest_ / path), read_file(src_ / path)) << path.str();
            EXPECT_EQ(mtime_ns(dest_ / path) / 1000, info.mtime.utc_us()) << path.str();
        }
        const std::string records = log();
        EXPECT_THAT(records, HasSubstr("DEBUG:valdex.extract:Reading manifest file " +
                                       (bin_dir() / "manifest.json").string()));
        EXPECT_THAT(records, HasSubstr("INFO:valdex.extract:Extracting 5 files from " +
                                       (bin_dir() / manifest().archive_file).string()));
        EXPECT_THAT(records, HasSubstr("INFO:valdex.extract:Decompressing "));

        extract(dest_);
        EXPECT_FALSE(showed_decompression());
        EXPECT_EQ(lines(), (std::vector<std::string>{
                               "Extracting Tessel binaries to " + dest_.string() + "...",
                               "    Checking existing files...",
                               "Binaries already extracted.",
                           }));
    }
}

TEST_F(ExtractTest, OnlyWrongFilesAreWrittenAgain) {
    pack();
    extract(dest_);
    const fs::path same = dest_ / "share/doc/readme.txt";  // right content, other time
    const fs::path changed = dest_ / "bin/lib/a.dll";      // same size, other content
    const fs::path unlisted = dest_ / "bin/mine.cfg";      // not in the manifest
    fs::last_write_time(same, fs::file_time_type::clock::now() - std::chrono::hours(50));
    const auto same_time = mtime_ns(same);
    write_file(changed, "library b");
    write_file(unlisted, "keep me");
    lines();

    extract(dest_);
    EXPECT_EQ(lines()[2], "    1 files (9 bytes) to be decompressed.");
    EXPECT_EQ(mtime_ns(same), same_time);
    EXPECT_EQ(read_file(changed), "library a");
    EXPECT_EQ(read_file(unlisted), "keep me");
}

// A repair decodes from the block or frame that holds the first file it
// needs, where the member index says; an index that is missing, damaged or
// wrong leads to a read of the whole archive, never to a wrong file, so the
// first run ends with the right bytes. A filler first in archive order puts
// the other files in a later xz block and zstd frame. Right before the
// needed file in archive order lies a file whose data is a well-formed tar
// member of the needed file's name and size, with other bytes.
TEST_F(ExtractTest, RepairsStartWhereTheMemberIndexSaysAndSurviveABadIndex) {
    write_file(src_ / "big/filler.bin", std::string(17 * 1024 * 1024, 'f'));
    const std::string needed = "share/doc/readme.txt";
    const std::string forged =
        testing::ustar_member(needed, "WRONG!!\n");  // as long as "read me\n"
    write_file(src_ / "share/doc/forged.bin", forged);
    struct Case {
        const char* what;
        // Spoils the index file (and the archive, where it says so).
        std::function<void(const fs::path& archive, const fs::path& index)> spoil;
        const char* record;  // the log record it leads to
    };
    const auto rewrite = [](const fs::path& file, const std::function<void(MemberIndex&)>& edit) {
        MemberIndex index = read_member_index(file);
        edit(index);
        write_file(file, serialize_member_index(index));
    };
    const auto member = [&](MemberIndex& index, const std::string& name) -> IndexedMember& {
        for (IndexedMember& m : index.members)
            if (m.name == name) return m;
        throw std::logic_error("no member " + name);
    };
    // Says that `name` starts at `offset`, leaving out the members in
    // between, so that the index stays well-formed.
    const auto point_at = [&](MemberIndex& index, const std::string& name, std::uint64_t offset) {
        IndexedMember& moved = member(index, name);
        const std::uint64_t low = std::min(moved.header_offset, offset);
        const std::uint64_t high = std::max(moved.header_offset, offset);
        moved.header_offset = offset;
        std::erase_if(index.members, [&](const IndexedMember& m) {
            return m.name != name && m.header_offset >= low && m.header_offset <= high;
        });
    };
    const auto index_only = [](std::function<void(const fs::path&)> spoil) {
        return [spoil](const fs::path&, const fs::path& index) { spoil(index); };
    };
    const Case cases[] = {
        {"good", index_only([](const fs::path&) {}), "as its member index says"},
        {"missing", index_only([](const fs::path& index) { fs::remove(index); }),
         "Not using the member index"},
        {"damaged", index_only([](const fs::path& index) {
             std::string bytes = read_file(index);
             bytes[bytes.size() / 2] ^= 1;
             write_file(index, bytes);
         }),
         "its checksum does not match"},
        {"for another archive", index_only([&](const fs::path& index) {
             rewrite(index, [](MemberIndex& i) { ++i.archive_size; });
         }),
         "it describes another archive"},
        {"another member at the offset", index_only([&](const fs::path& index) {
             rewrite(index, [&](MemberIndex& i) {
                 // Names and sizes swapped: the offsets stay in order.
                 IndexedMember& a = member(i, needed);
                 IndexedMember& b = member(i, "share/empty.dat");
                 std::swap(a.name, b.name);
                 std::swap(a.size, b.size);
             });
         }),
         "another member lies where the index says"},
        {"an offset off any header", index_only([&](const fs::path& index) {
             rewrite(index, [&](MemberIndex& i) { member(i, needed).header_offset += 512; });
         }),
         "Reading all of"},
        {"an offset in the middle of a member", index_only([&](const fs::path& index) {
             rewrite(index, [&](MemberIndex& i) {
                 point_at(i, needed, member(i, "big/filler.bin").header_offset + (1 << 20));
             });
         }),
         "Reading all of"},
        {"a decoding start off any frame", index_only([&](const fs::path& index) {
             rewrite(index, [](MemberIndex& i) {
                 if (i.starts.size() > 1) i.starts.back().compressed_offset += 7;
             });
         }),
         ""},
        // The forged member's data fills whole blocks, so it ends right where
        // the needed file's header starts.
        {"a forged header inside another file's data", index_only([&](const fs::path& index) {
             rewrite(index, [&](MemberIndex& i) {
                 point_at(i, needed, member(i, needed).header_offset - forged.size());
             });
         }),
         "Reading all of"},
        {"the second of two members of that name",
         [&](const fs::path& archive, const fs::path& index) {
             // The archive again, with another member of the needed file's
             // name and size right after it, and the index pointing there.
             const bool zstd = archive.extension() == ".zst";
             const fs::path tar = root_ / "payload.tar";
             run_command(std::string(zstd ? "zstd" : "xz") + " -dc '" + archive.string() + "' > '" +
                         tar.string() + "'");
             std::string bytes = read_file(tar);
             MemberIndex i = read_member_index(index);
             const std::uint64_t second = member(i, "share/empty.dat").header_offset;
             bytes.insert(second, forged);
             write_file(tar, bytes);
             run_command(std::string(zstd ? "zstd -q --no-progress" : "xz -T1 --block-size=1MiB") +
                         " -c '" + tar.string() + "' > '" + archive.string() + "'");
             i.archive_size = fs::file_size(archive);
             if (zstd) i.starts = {{0, 0}};  // one frame
             for (IndexedMember& m : i.members)
                 if (m.header_offset >= second) m.header_offset += forged.size();
             point_at(i, needed, second);
             write_file(index, serialize_member_index(i));
         },
         "Reading all of"},
        {"another archive's index, claiming this archive's size",
         [&](const fs::path& archive, const fs::path& index) {
             // Another payload, one file short: the files after it lie
             // earlier in its tar.
             const fs::path other_src = root_ / "other-src", other_out = root_ / "other-out";
             fs::remove_all(other_src);
             fs::remove_all(other_out);
             fs::copy(src_, other_src, fs::copy_options::recursive);
             fs::remove(other_src / "name with blanks.txt");
             pack::pack(pack_options(
                 other_src, other_out,
                 archive.extension() == ".zst" ? ArchiveType::TarZstd : ArchiveType::TarXz));
             const fs::path other_index = member_index_path(
                 other_out / BIN_DIR_NAME / TESSEL_BINARIES_SUBDIR_NAME / archive.filename());
             rewrite(other_index, [&](MemberIndex& i) { i.archive_size = fs::file_size(archive); });
             fs::copy_file(other_index, index, fs::copy_options::overwrite_existing);
         },
         "Reading all of"},
    };
    for (const auto kind : {ArchiveType::TarXz, ArchiveType::TarZstd}) {
        const bool zstd = kind == ArchiveType::TarZstd;
        fs::remove_all(out_);
        fs::remove_all(dest_);
        pack(kind);
        const fs::path archive = bin_dir() / manifest().archive_file;
        const fs::path index = member_index_path(archive);
        const std::string good_archive = read_file(archive);
        const std::string good_index = read_file(index);
        extract(dest_);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zstd ? "tar.zst, " : "tar.xz, ") + c.what);
            write_file(archive, good_archive);
            write_file(index, good_index);
            c.spoil(archive, index);
            fs::remove(dest_ / needed);
            write_file(dest_ / "share/empty.dat", "wrong");
            log();
            EXPECT_NO_THROW(extract(dest_));
            EXPECT_EQ(read_file(dest_ / needed), read_file(src_ / needed));
            EXPECT_EQ(read_file(dest_ / "share/empty.dat"), "");
            const std::string records = log();
            // Only zstd archives take decoding starts from the index.
            const std::string record = std::string(c.record).empty()
                                           ? (zstd ? "Reading all of" : "as its member index says")
                                           : c.record;
            EXPECT_THAT(records, HasSubstr(record));
            // A read that starts where the index says is done again whole
            // only when that went wrong.
            const bool read_again = record.find("Reading all of") != std::string::npos ||
                                    record.find("another member") != std::string::npos;
            EXPECT_EQ(records.find("Reading all of") != std::string::npos, read_again) << records;
            // What the first read got wrong and the second put right is no error.
            EXPECT_THAT(records, Not(HasSubstr("ERROR:"))) << records;
            EXPECT_EQ(lines().back(), "Binaries extracted successfully.");
        }
    }
}

TEST_F(ExtractTest, TimesMatchTheManifestWhateverItsOffset) {
    pack();
    Manifest m = manifest();
    FileInfos shifted;
    int offsets[] = {0, 19800, -36000, 3600, 45900};  // +05:30, -10:00, +01:00, +12:45
    int i = 0;
    for (auto [path, info] : m.binaries) {
        info.mtime = brix::DateTime::from_utc_us(info.mtime.utc_us() + 123456, offsets[i++ % 5]);
        shifted.add(path, info);
    }
    m.binaries = shifted;
    set_manifest(m);
    extract(dest_);
    for (const auto& [path, info] : m.binaries)
        EXPECT_EQ(mtime_ns(dest_ / path) / 1000, info.mtime.utc_us()) << path.str();
}

// Gives every entry of the manifest one of `times` in turn.
void set_times(Manifest& m, const std::vector<brix::DateTime>& times) {
    FileInfos timed;
    std::size_t i = 0;
    for (auto [path, info] : m.binaries) {
        info.mtime = times[i++ % times.size()];
        timed.add(path, info);
    }
    m.binaries = timed;
}

TEST_F(ExtractTest, TimesOfAnyYearAreKeptAsFarAsTheFileSystemHoldsThem) {
    pack();
    Manifest m = manifest();
    set_times(m, {*brix::DateTime::parse_iso("2300-01-01 00:00:00+00:00"),
                  *brix::DateTime::parse_iso("9999-12-31 23:59:59.999999+00:00"),
                  *brix::DateTime::parse_iso("0001-01-01 00:00:00+00:00"),
                  *brix::DateTime::parse_iso("1600-06-01 12:00:00.5-03:00"),
                  *brix::DateTime::parse_iso("2262-04-12 00:00:00+00:00")});
    set_manifest(m);
    extract(dest_);
    // What the file system keeps of a time it is given directly: its own
    // limits are the only ones.
    brix::os::File probe = brix::os::File::create(root_ / "probe");
    for (const auto& [path, info] : m.binaries) {
        probe.set_modification_time(brix::os::FileTime::from_microseconds(info.mtime.utc_us()));
        EXPECT_EQ(brix::os::file_status(dest_ / path).modified, probe.status().modified)
            << path.str() << " " << info.mtime.isoformat();
    }
}

// Sets the local time zone (TZ) while it lives.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", zone, 1);
    }
    ~ZoneScope() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        brix::filetools::LocalTimeZone reread;  // makes the C library read the restored zone
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(ExtractTest, TimeWithoutOffsetIsTheLocalTime) {
    {
        const ZoneScope india("Asia/Kolkata");
        pack();
        Manifest m = manifest();
        set_times(m, {*brix::DateTime::parse_iso("2024-03-05 14:07:09.25")});
        set_manifest(m);
        extract(dest_);
    }
    const Manifest m = manifest();
    const auto utc = brix::DateTime::from_fields(2024, 3, 5, 8, 37, 9, 250000, 0);
    for (const auto& [path, info] : m.binaries)
        EXPECT_EQ(brix::os::file_status(dest_ / path).modified.microseconds(), utc.utc_us())
            << path.str();
}

TEST_F(ExtractTest, MembersMissingFromTheArchiveAreReported) {
    pack();
    Manifest m = manifest();
    const FileInfo info{4, "0123456789abcdef", brix::DateTime::from_fields(2024, 1, 1)};
    m.binaries.add(brix::RelPath("bin/ghost.dll"), info);
    set_manifest(m);
    EXPECT_EQ(extract_error(),
              "Failed to decompress: 1 file:\n    bin/ghost.dll\n1 file: not found in the archive");
    EXPECT_THAT(log(), HasSubstr("ERROR:valdex.extract:Error extracting bin/ghost.dll: "));

    for (int n = 0; n < 24; ++n) m.binaries.add(brix::RelPath("more/f" + std::to_string(n)), info);
    set_manifest(m);
    const std::string report = extract_error();
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 21);
    EXPECT_EQ(report.substr(0, report.find('\n')), "Failed to decompress: 25 files:");
    EXPECT_THAT(report, HasSubstr("\n    and 6 files more\n25 files: not found in the archive"));
}

TEST_F(ExtractTest, UnsafeManifestPathIsRefusedBeforeAnythingIsWritten) {
    pack();
    Manifest m = manifest();
    m.binaries.add(brix::RelPath("../escape.txt"), FileInfo{1, "0", brix::DateTime{}});
    set_manifest(m);
    EXPECT_THAT(extract_error(), HasSubstr("../escape.txt"));
    EXPECT_FALSE(fs::exists(dest_));
    EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
}

// The record's name is the installer's: a manifest that lists a file of
// that name (from another packer) is refused before anything is written.
TEST_F(ExtractTest, ManifestListingTheRecordsNameIsRefused) {
    pack();
    Manifest m = manifest();
    m.binaries.add(brix::RelPath(".Valdex-Installed.json"), FileInfo{1, "0", brix::DateTime{}});
    set_manifest(m);
    EXPECT_THAT(extract_error(), HasSubstr("Refusing path '.Valdex-Installed.json': the installer "
                                           "keeps its record of installed files under that name"));
    EXPECT_FALSE(fs::exists(dest_));
}

// A name too long for the file system, or a destination so deep that an
// ordinary path gets too long below it: a user error naming the file and the
// limit, from extract and verify alike, before anything is made.
TEST_F(ExtractTest, PathsTooLongForTheFileSystemAreRefusedBeforeAnythingIsWritten) {
    pack();
    const Manifest packed = manifest();
    std::string listed_path;  // 25 folders of 200 bytes and a file: 5,033 bytes
    for (int i = 0; i < 25; ++i) listed_path += std::string(200, 'p') + "/";
    listed_path += "file.txt";
    // A destination of 4,080 bytes: "name with blanks.txt" is the first
    // packed path that does not fit below it.
    std::string deep = brix::os::path_utf8(root_);
    while (deep.size() + 100 < 4080) deep += "/" + std::string(99, 'd');
    deep += "/" + std::string(4080 - deep.size() - 1, 'e');
    const struct {
        std::string listed;  // "": the payload as packed
        fs::path dest;
        std::string refusal;
    } cases[] = {
        {std::string(300, 'n'), dest_, "its name 'nnn"},
        {"lib/" + std::string(4096, 'n'), dest_, "has 4096 bytes"},
        {listed_path, dest_, "it would have a path of "},
        {"", brix::os::utf8_path(deep),
         "Refusing path 'name with blanks.txt': below " + deep + " it would have a path of 4101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.substr(0, 20));
        Manifest m = packed;
        if (!c.listed.empty())
            m.binaries.add(brix::RelPath(c.listed), FileInfo{1, "0", brix::DateTime{}});
        set_manifest(m);
        EXPECT_THROW_THAT(extract(c.dest), brix::UserError, HasSubstr(c.refusal));
        EXPECT_THROW_THAT(verify(c.dest), brix::UserError, HasSubstr(c.refusal));
        EXPECT_FALSE(fs::exists(c.dest));
    }
    EXPECT_FALSE(fs::exists(root_ / "dest"));
}

TEST_F(ExtractTest, EmptyManifestForEveryArchiveType) {
    for (const auto& [kind, name] : ARCHIVE_KINDS) {
        SCOPED_TRACE(name);
        fs::remove_all(src_);
        fs::create_directories(src_);
        fs::remove_all(out_);
        pack(kind);
        extract(dest_);
        EXPECT_EQ(lines().back(), kind != ArchiveType::SevenZip
                                      ? "Binaries already extracted."
                                      : "Binaries extracted successfully.");
    }
}

TEST_F(ExtractTest, SevenZipIsUnpackedWholeAndVerified) {
    pack(ArchiveType::SevenZip);
    extract(dest_);
    EXPECT_EQ(lines().back(), "Binaries extracted successfully.");
    EXPECT_EQ(read_file(dest_ / "bin/tool.exe"), read_file(src_ / "bin/tool.exe"));
    extract(dest_);
    EXPECT_EQ(lines().back(), "Binaries extracted successfully.");

    Manifest m = manifest();
    m.binaries.add(brix::RelPath("bin/ghost.dll"), FileInfo{4, "0123456789abcdef", {}});
    set_manifest(m);
    EXPECT_EQ(extract_error(),
              "Failed to decompress: 1 file:\n    bin/ghost.dll\n1 file: not found in the archive");
}

// An archive member of the right size but other content than listed (a
// damaged archive) is never put in place: its bytes are hashed as they are
// written, and the file in its place keeps its old content. The report
// names it, and the log says why.
TEST_F(ExtractTest, MemberWithOtherContentThanTheManifestSaysFails) {
    const std::string actual = brix::digest::new_hash("xxh64", "library a").hexdigest();
    for (const auto& [kind, name] : ARCHIVE_KINDS) {
        SCOPED_TRACE(name);
        fs::remove_all(out_);
        fs::remove_all(dest_);
        pack(kind);
        edit_entry("bin/lib/a.dll", [](FileInfo& info) { info.hash = "0123456789abcdef"; });
        write_file(dest_ / "bin/lib/a.dll", "old a.dll");
        log();
        EXPECT_EQ(extract_error(),
                  "Failed to decompress: 1 file:\n    bin/lib/a.dll\n"
                  "1 file: its content is not the listed one");
        EXPECT_EQ(read_file(dest_ / "bin/lib/a.dll"), "old a.dll");
        EXPECT_EQ(read_file(dest_ / "bin/tool.exe"), read_file(src_ / "bin/tool.exe"));
        EXPECT_THAT(log(), HasSubstr("ERROR:valdex.extract:Error extracting bin/lib/a.dll: "
                                     "bin/lib/a.dll: its content is not the listed one (XXH64 " +
                                     actual + ", listed 0123456789abcdef)"));
    }
}

// Files whose names differ only in the composition of their characters are
// different files: each is packed and installed under its own bytes.
TEST_F(ExtractTest, DecomposedAndComposedNamesAreInstalledAsTheyAre) {
    const std::string decomposed = "share/cafe\xcc\x81.txt";  // e + combining acute accent
    const std::string composed = "share/caf\xc3\xa9.txt";     // precomposed e with acute
    for (const auto& [kind, name] : ARCHIVE_KINDS) {
        SCOPED_TRACE(name);
        fs::remove_all(src_);
        fs::remove_all(out_);
        fs::remove_all(dest_);
        write_file(src_ / decomposed, "decomposed");
        write_file(src_ / "only" / decomposed, "alone");
        write_file(src_ / composed, "composed");
        pack(kind);
        std::vector<std::string> names;
        for (const auto& [path, info] : manifest().binaries) names.push_back(path.str());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"only/" + decomposed, decomposed, composed}));
        // 7z names come out of libarchive composed, so two names that compose
        // alike can't be told apart there: only the one without a twin is sure.
        if (kind == ArchiveType::SevenZip) {
            EXPECT_THAT(extract_error(),
                        ::testing::StartsWith("Failed to decompress: 2 files:\n    " + decomposed +
                                              "\n    " + composed + "\n"));
            EXPECT_EQ(read_file(dest_ / "only" / decomposed), "alone");
            continue;
        }
        extract(dest_);
        EXPECT_EQ(lines().back(), "Binaries extracted successfully.");
        EXPECT_EQ(read_file(dest_ / decomposed), "decomposed");
        EXPECT_EQ(read_file(dest_ / "only" / decomposed), "alone");
        EXPECT_EQ(read_file(dest_ / composed), "composed");
    }
}

// Names from the manifest and the archive never reach the console or the
// log with their control characters: clear-screen and window-title
// sequences and line breaks are shown escaped. The manifest's are refused
// before anything is written; an archive's reach the log when refused.
TEST_F(ExtractTest, ControlCharactersInNamesAreShownEscaped) {
    const std::string names[] = {"bin/\x1b[2Jclear", "bin/\x1b]0;title\x07", "bin/line\nbreak"};
    const std::string shown[] = {"bin/\\x1b[2Jclear", "bin/\\x1b]0;title\\x07", "bin/line\\nbreak"};
    const auto expect_no_controls = [](const std::string& text) {
        EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
    };
    pack(ArchiveType::SevenZip);
    const Manifest packed = manifest();
    const FileInfo info{4, "0123456789abcdef", brix::DateTime::from_fields(2024, 1, 1)};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(shown[i]);
        Manifest m = packed;
        m.binaries.add(brix::RelPath(names[i]), info);
        set_manifest(m);
        EXPECT_THAT(extract_error(), HasSubstr("'" + shown[i] + "'"));
        expect_no_controls(brix::text::strip_ansi(out_text_.str()));
        expect_no_controls(log());
        EXPECT_FALSE(fs::exists(dest_));
    }

    // The same names in the 7z archive, not listed in the manifest.
    set_manifest(packed);
    for (const std::string& name : names) write_file(root_ / "extra" / name, "unlisted");
    run_command("cd '" + (root_ / "extra").string() + "' && 7zz a -bso0 -bsp0 '" +
                (bin_dir() / packed.archive_file).string() + "' bin");
    extract(dest_);
    const std::string records = log();
    for (const std::string& name : shown)
        EXPECT_THAT(records, HasSubstr("ERROR:valdex.extract:Error extracting " + name + ": " +
                                       name + ": it is not listed in the manifest\n"));
    expect_no_controls(records);
    expect_no_controls(brix::text::strip_ansi(out_text_.str()));
}

// The size a manifest lists bounds what is written: a member that is larger
// is not installed, and the report names it.
TEST_F(ExtractTest, MemberLargerThanItsListedSizeIsNotInstalled) {
    for (const auto& [kind, name] : ARCHIVE_KINDS) {
        SCOPED_TRACE(name);
        fs::remove_all(out_);
        fs::remove_all(dest_);
        pack(kind);
        edit_entry("bin/tool.exe", [](FileInfo& info) { info.size = 4; });
        EXPECT_EQ(extract_error(),
                  "Failed to decompress: 1 file:\n    bin/tool.exe\n"
                  "1 file: it holds more bytes than listed");
        EXPECT_FALSE(fs::exists(dest_ / "bin/tool.exe"));
        EXPECT_EQ(read_file(dest_ / "bin/lib/a.dll"), "library a");
        EXPECT_THAT(log(),
                    HasSubstr("Error extracting bin/tool.exe: bin/tool.exe: its header gives it "
                              "70004 bytes, more than the 4 bytes listed for it"));
    }
}

// A tar archive that can't be read fails the run even when every file is
// already in place, or none is listed.
TEST_F(ExtractTest, UnreadableArchiveFailsEvenWithNothingToExtract) {
    for (const auto kind : {ArchiveType::TarXz, ArchiveType::TarZstd}) {
        struct Case {
            const char* what;
            bool empty_manifest;
            std::string archive;  // empty: the file is missing
        };
        const Case cases[] = {
            {"empty manifest, garbage archive", true, std::string(4096, 'x')},
            {"all present, garbage archive", false, "not an archive"},
            {"all present, tar not compressed", false, "tar"},
            {"all present, tar compressed otherwise", false, "other"},
            {"all present, archive missing", false, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind == ArchiveType::TarXz ? ", xz" : ", zstd"));
            fs::remove_all(out_);
            fs::remove_all(dest_);
            if (c.empty_manifest) fs::remove_all(src_);
            fs::create_directories(src_);
            pack(kind);
            extract(dest_);
            const fs::path archive = bin_dir() / manifest().archive_file;
            if (c.archive.empty()) {
                fs::remove(archive);
            } else if (c.archive == "tar" || c.archive == "other") {
                const char* other = kind == ArchiveType::TarXz ? "-I zstd " : "-J ";
                run_command("cd '" + src_.string() + "' && tar " +
                            (c.archive == "tar" ? "" : other) + "-cf '" + archive.string() + "' .");
            } else {
                write_file(archive, c.archive);
            }
            EXPECT_THROW_THAT(extract(dest_), brix::Error, [&](const brix::Error& e) {
                EXPECT_FALSE(dynamic_cast<const brix::UserError*>(&e))
                    << "a broken installer is not the user's doing: " << e.what();
                EXPECT_THAT(e.what(), HasSubstr(archive.string()));
            });
        }
    }
}

// A file this run wrote is judged by the hash of the bytes written, but only
// while its path still leads to that very file.
TEST(CheckFileTest, TrustsTheWrittenHashOnlyForTheFileWritten) {
    const TempDir tmp;
    const fs::path root = tmp.path();
    write_file(root / "f", "content");
    struct stat st {};
    ASSERT_EQ(::stat((root / "f").c_str(), &st), 0);
    const FileIdentity written_file{st.st_dev, st.st_ino};
    const FileIdentity other_file{st.st_dev, st.st_ino + 1};
    const std::string right = brix::digest::new_hash("xxh64", "content").hexdigest();
    const std::string wrong = "0123456789abcdef";
    struct Case {
        const char* what;
        std::string expected_hash;
        std::string written_hash;
        FileIdentity file;
        FileState state;
    };
    const Case cases[] = {
        {"the file written, as expected", right, right, written_file, FileState::Ok},
        {"the file written, other bytes than expected", right, wrong, written_file,
         FileState::Differs},
        {"replaced since: read back", right, wrong, other_file, FileState::Ok},
        {"replaced since, by other bytes: read back", wrong, wrong, other_file, FileState::Differs},
    };
    const brix::os::Directory dir = brix::os::Directory::open(root);
    InstalledTree tree(&dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WrittenContent written{c.written_hash, c.file};
        EXPECT_EQ(check_file(tree, brix::RelPath("f"), FileInfo{7, c.expected_hash, {}}, &written),
                  c.state);
    }
}

// The hook that starts decoding early runs once, at the first file needed,
// and not at all when nothing is needed.
TEST_F(ExtractTest, FirstNeededFileIsAnnouncedOnce) {
    pack();
    const FileInfos binaries = manifest().binaries;
    struct Case {
        const char* what;
        std::vector<std::string> removed;
        int calls;
    };
    const Case cases[] = {{"all present", {}, 0},
                          {"one missing", {"share/doc/readme.txt"}, 1},
                          {"two missing", {"bin/tool.exe", "share/empty.dat"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dest_);
        fs::copy(src_, dest_, fs::copy_options::recursive);
        for (const auto& path : c.removed) fs::remove(dest_ / path);
        int calls = 0;
        std::string first;  // the first needed file in the manifest's order
        const FileInfos needed =
            files_to_be_decompressed(binaries, dest_, {}, [&](const brix::RelPath& path) {
                ++calls;
                first = path.str();
            });
        EXPECT_EQ(needed.size(), c.removed.size());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(first, c.removed.empty() ? "" : c.removed.front());
    }
}

TEST_F(ExtractTest, QuietModeShowsNothingButLogsTheSame) {
    pack();
    brix::debug_ctx.set_quiet(true);
    extract(dest_);
    EXPECT_EQ(out_text_.str(), "");
    EXPECT_THAT(log(), HasSubstr("INFO:valdex.extract:Binaries extracted successfully."));
}

// Archives made by the system's tools, listed by the packer's manifest.
TEST_F(ExtractTest, ArchivesMadeBySystemTools) {
    pack();
    const fs::path tar_xz = bin_dir() / "payload.tar.xz";
    fs::remove(tar_xz);
    run_command("cd '" + src_.string() +
                "' && tar -cf - bin share 'name with blanks.txt' | xz -T1 > '" + tar_xz.string() +
                "'");
    extract(dest_);
    EXPECT_EQ(lines().back(), "Binaries extracted successfully.");
    EXPECT_EQ(read_file(dest_ / "share/doc/readme.txt"), "read me\n");

    fs::remove_all(dest_);
    Manifest m = manifest();
    m.archive_type = ArchiveType::SevenZip;
    m.archive_file = brix::RelPath("payload.7z");
    set_manifest(m);
    run_command("cd '" + src_.string() + "' && 7zz a -bso0 -bsp0 '" +
                (bin_dir() / "payload.7z").string() + "' bin share 'name with blanks.txt'");
    extract(dest_);
    EXPECT_EQ(lines().back(), "Binaries extracted successfully.");
    EXPECT_EQ(read_file(dest_ / "bin/tool.exe"), read_file(src_ / "bin/tool.exe"));
}

TEST(FormatInLinesTest, CountsAndLimits) {
    struct Case {
        std::size_t items;
        std::optional<std::size_t> max_lines;
        std::string expected;
    };
    const Case cases[] = {
        {0, 20, "Bad: 0 files:"},
        {1, 20, "Bad: 1 file:\n  i0"},
        {2, 1, "Bad: 2 files"},
        {3, std::nullopt, "Bad: 3 files:\n  i0\n  i1\n  i2"},
        {3, 3, "Bad: 3 files:\n  i0\n  i1\n  i2"},
        {4, 3, "Bad: 4 files:\n  i0\n  i1\n  and 2 files more"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> items;
        for (std::size_t i = 0; i < c.items; ++i) items.push_back("i" + std::to_string(i));
        EXPECT_EQ(format_in_lines("Bad:", items, ":", c.max_lines, "file", std::nullopt, "  "),
                  c.expected);
    }
    EXPECT_EQ(format_in_lines("", {"x"}, ";", 20, "entry"), "1 entry;\n    x");
    EXPECT_EQ(format_in_lines("", {"x", "y"}, ";", 1, "entry"), "2 entries");
    // A long list given by its first items only.
    EXPECT_EQ(format_in_lines("Bad:", {"i0", "i1", "i2"}, 40, ":", 3, "file", std::nullopt, "  "),
              "Bad: 40 files:\n  i0\n  i1\n  and 38 files more");
    EXPECT_EQ(format_in_lines("Bad:", {"i0"}, 40, ":", 3, "file", std::nullopt, "  "),
              "Bad: 40 files:\n  i0\n  and 39 files more");
}

// The echoed destination keeps its ".." where the user put it: "link/.."
// leads to the link's parent, which "d9" would hide.
TEST(PathAsTypedTest, KeepsDotDotAndDropsOnlyEmptyAndDotComponents) {
    const std::pair<const char*, const char*> cases[] = {
        {"link/../d9", "link/../d9"}, {"./a//b/", "a/b"},     {".", "."}, {"./", "."},
        {"/x/./y/", "/x/y"},          {"../x/..", "../x/.."},
    };
    for (const auto& [typed, shown] : cases) {
        std::string expected = shown;
        std::replace(expected.begin(), expected.end(), '/',
                     static_cast<char>(fs::path::preferred_separator));
        EXPECT_EQ(path_as_typed(typed), expected) << typed;
    }
}

TEST(CountReasonsTest, MostFrequentFirstThenInTheOrderMet) {
    EXPECT_EQ(count_reasons({}), std::vector<std::string>{});
    EXPECT_EQ(
        count_reasons({"is in the way", "Permission denied", "No space left on device",
                       "Permission denied", "No space left on device", "Permission denied"}),
        (std::vector<std::string>{"3 files: Permission denied", "2 files: No space left on device",
                                  "1 file: is in the way"}));
}

// Installs, upgrades and removals that go by the record of what was
// installed. Version 1 of the payload has, besides the fixture's files,
// files that version 2 no longer has; version 2 changes one file.
class InstallRecordTest : public ExtractTest {
  protected:
    static constexpr const char* V1_ONLY[] = {"bin/old.dll", "old/only.txt", "plugins/p.dll",
                                              "share/conf.ini"};

    void SetUp() override {
        ExtractTest::SetUp();
        for (const char* file : V1_ONLY) write_file(src_ / file, std::string("v1 ") + file);
        pack_into("v1", 1);
        pack_into("other", 1, "Other");
        for (const char* file : V1_ONLY) fs::remove(src_ / file);
        fs::remove_all(src_ / "old");
        fs::remove_all(src_ / "plugins");
        write_file(src_ / "bin/lib/a.dll", "library a, version 2");
        pack_into("v2", 2);
        use("v1");
    }

    // Packs the source as `major`.0 of `app` into the installer `name`.
    void pack_into(const std::string& name, std::int64_t major, const std::string& app = "Tessel") {
        pack::PackOptions options = pack_options(src_, out_ / name, ArchiveType::TarXz);
        options.app_name = app;
        options.app_version = AppVersion{major, 0, std::nullopt};
        pack::pack(options);
    }
    // Runs the installer `name` from now on.
    void use(const std::string& name) {
        brix::textfile::override_exe_filename_for_tests(out_ / name / "valdex");
        lines();
        log();
    }
    // The paths that the installer `name` lists, in order.
    std::vector<std::string> listed_paths(const std::string& name) const {
        std::vector<std::string> paths;
        const Manifest m = read_manifest_file(out_ / name / BIN_DIR_NAME /
                                              TESSEL_BINARIES_SUBDIR_NAME / "manifest.json");
        for (const auto& [path, info] : m.binaries) paths.push_back(path.str());
        return paths;
    }
    installer::Manifest record() const {
        return installer::read_manifest_file(dest_ / INSTALLED_RECORD_NAME);
    }
    std::vector<std::string> recorded_paths() const {
        std::vector<std::string> paths;
        for (const auto& [path, info] : record().binaries) paths.push_back(path.str());
        return paths;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// An upgrade takes away what the new version no longer has and is still as
// installed, with the directories that leaves empty; a file the user
// changed, and files valdex never installed, stay.
TEST_F(InstallRecordTest, UpgradeRemovesWhatTheNewVersionNoLongerHasAndKeepsChangedFiles) {
    extract(dest_);
    EXPECT_EQ(recorded_paths(), listed_paths("v1"));
    EXPECT_EQ(record().app_version.full(), "1.0");
    write_file(dest_ / "share/conf.ini", "v1 share/conf.ini, as I like it");
    write_file(dest_ / "bin/mine.cfg", "mine");
    write_file(dest_ / "plugins/user.txt", "mine");

    use("v2");
    extract(dest_);
    const auto shown = lines();
    EXPECT_TRUE(has(shown, "    Removed 3 files that Tessel 2.0 no longer has."))
        << ::testing::PrintToString(shown);
    EXPECT_TRUE(has(shown, "    Kept 1 changed file that Tessel 2.0 no longer has:"));
    EXPECT_TRUE(has(shown, "        share/conf.ini"));
    EXPECT_THAT(log(), HasSubstr("WARNING:valdex.extract:Kept 1 changed file"));
    for (const char* removed : {"bin/old.dll", "old", "plugins/p.dll"})
        EXPECT_FALSE(fs::exists(dest_ / removed)) << removed;
    EXPECT_EQ(read_file(dest_ / "share/conf.ini"), "v1 share/conf.ini, as I like it");
    EXPECT_EQ(read_file(dest_ / "bin/mine.cfg"), "mine");
    EXPECT_EQ(read_file(dest_ / "plugins/user.txt"), "mine");
    EXPECT_EQ(read_file(dest_ / "bin/lib/a.dll"), "library a, version 2");
    // The file kept is the user's now: the record lists version 2 alone.
    EXPECT_EQ(recorded_paths(), listed_paths("v2"));
    EXPECT_EQ(record().app_version.full(), "2.0");

    const std::string recorded = read_file(dest_ / INSTALLED_RECORD_NAME);
    extract(dest_);
    EXPECT_EQ(lines().back(), "Binaries already extracted.");
    EXPECT_EQ(read_file(dest_ / INSTALLED_RECORD_NAME), recorded);
}

// The files of another application in the same destination are not the
// new one's to remove: they stay, and stay recorded.
TEST_F(InstallRecordTest, InstallingAnotherApplicationLeavesTheFilesOfTheFirst) {
    use("other");
    extract(dest_);
    use("v2");
    extract(dest_);
    EXPECT_TRUE(has(lines(),
                    "    The destination holds 4 files of Other 1.0 that Tessel does "
                    "not have: they are left in place."));
    for (const char* file : V1_ONLY) EXPECT_TRUE(fs::exists(dest_ / file)) << file;
    EXPECT_EQ(record().binaries.size(), listed_paths("v2").size() + std::size(V1_ONLY));
}

// Uninstall takes away what is as installed, the directories left empty and
// the record; a changed file stays and is named unless forced; a second run
// finds nothing to remove. DEST_DIR itself and files never installed stay.
// It needs no payload: the archive is gone.
TEST_F(InstallRecordTest, UninstallRemovesWhatWasInstalledAndASecondRunHasNothingToRemove) {
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "plain");
        fs::remove_all(dest_);
        extract(dest_);
        write_file(dest_ / "share/doc/readme.txt", "READ ME\n");  // same size, other bytes
        write_file(dest_ / "bin/mine.cfg", "mine");
        fs::rename(out_ / "v1", out_ / "away");
        lines();
        uninstall(dest_, force);
        const auto shown = lines();
        EXPECT_EQ(shown.front(), "Uninstalling Tessel 1.0 from " + dest_.string() + "...");
        EXPECT_EQ(shown.back(), "Binaries uninstalled successfully.");
        EXPECT_TRUE(has(shown, force ? "    Removed 9 files and 5 directories."
                                     : "    Removed 8 files and 3 directories."))
            << ::testing::PrintToString(shown);
        EXPECT_EQ(has(shown, "    Kept 1 changed file:"), !force);
        EXPECT_EQ(has(shown, "        share/doc/readme.txt"), !force);
        EXPECT_EQ(has(shown, "    'valdex uninstall --force' removes changed files too."), !force);
        EXPECT_EQ(fs::exists(dest_ / "share/doc/readme.txt"), !force);
        EXPECT_EQ(fs::exists(dest_ / "share"), !force);
        EXPECT_FALSE(fs::exists(dest_ / "bin/lib"));
        EXPECT_FALSE(fs::exists(dest_ / "old"));
        EXPECT_EQ(read_file(dest_ / "bin/mine.cfg"), "mine");
        EXPECT_FALSE(fs::exists(dest_ / INSTALLED_RECORD_NAME));

        uninstall(dest_, force);
        EXPECT_EQ(lines(), std::vector<std::string>{"Nothing to remove: " + dest_.string() +
                                                    " holds no record of installed files."});
        fs::rename(out_ / "away", out_ / "v1");
    }
}

// The record is never trusted for safety: one that is damaged, or lists a
// path outside the destination (with that file's very size and hash),
// removes nothing, neither in uninstall nor in an upgrade, and the next
// extract writes it anew.
TEST_F(InstallRecordTest, DamagedRecordRemovesNothingAndIsWrittenAnew) {
    const fs::path outside = root_ / "outside.txt";
    const std::string content = "v1 bin/old.dll";
    const auto listing = [&](const std::string& path) {
        return [=, this] {
            std::string text = read_file(dest_ / INSTALLED_RECORD_NAME);
            const std::string entry = "\"bin/old.dll\"";
            text.replace(text.find(entry), entry.size(), brix::json::dumps(brix::Value(path)));
            write_file(dest_ / INSTALLED_RECORD_NAME, text);
        };
    };
    const struct {
        const char* what;
        std::function<void()> damage;
        std::string reason;
    } cases[] = {
        {"cut short",
         [&] {
             const std::string text = read_file(dest_ / INSTALLED_RECORD_NAME);
             write_file(dest_ / INSTALLED_RECORD_NAME, text.substr(0, text.size() / 2));
         },
         ""},
        {"a path that leads outside", listing("../outside.txt"),
         "Refusing unsafe path '../outside.txt'"},
        {"an absolute path", listing(outside.string()), "is not a relative path"},
        {"a directory in its place",
         [&] {
             fs::remove(dest_ / INSTALLED_RECORD_NAME);
             fs::create_directories(dest_ / INSTALLED_RECORD_NAME / "x");
         },
         "it is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(outside, content);
        fs::remove_all(dest_);
        use("v1");
        extract(dest_);
        c.damage();
        EXPECT_THROW_THAT(uninstall(dest_), brix::UserError, [&](const brix::UserError& e) {
            EXPECT_THAT(e.message(), HasSubstr(" is damaged ("));
            EXPECT_THAT(e.message(), HasSubstr(c.reason));
            EXPECT_THAT(e.message(), HasSubstr("so nothing was removed"));
        });
        EXPECT_EQ(read_file(outside), content);
        for (const char* file : V1_ONLY) EXPECT_TRUE(fs::exists(dest_ / file)) << file;

        use("v2");
        extract(dest_);
        const auto shown = lines();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& line) {
            return line.find(" is damaged (") != std::string::npos &&
                   line.find(c.reason) != std::string::npos &&
                   line.ends_with("): nothing is removed by it, and it is written anew.");
        })) << ::testing::PrintToString(shown);
        EXPECT_EQ(read_file(outside), content);
        for (const char* file : V1_ONLY) EXPECT_TRUE(fs::exists(dest_ / file)) << file;
        if (fs::is_directory(dest_ / INSTALLED_RECORD_NAME)) continue;  // not ours to remove
        EXPECT_EQ(recorded_paths(), listed_paths("v2"));
    }
}

// verify names the files the record lists beyond the manifest that are
// gone, and with --extra the files nothing lists (not the record itself).
TEST_F(InstallRecordTest, VerifyNamesRecordedFilesThatAreGoneAndWithExtraUnlistedOnes) {
    extract(dest_);
    fs::remove(dest_ / "bin/old.dll");
    write_file(dest_ / "bin/mine.cfg", "mine");
    use("v2");  // not installed: version 1's record stands
    fs::remove(dest_ / "bin/lib/a.dll");
    EXPECT_THROW_THAT(verify(dest_), brix::UserError,
                      "Failed to verify: 2 files:\n    bin/lib/a.dll (missing)\n"
                      "    bin/old.dll (gone)");
    EXPECT_THROW_THAT(verify(dest_, true), brix::UserError,
                      "Failed to verify: 3 files:\n    bin/lib/a.dll (missing)\n"
                      "    bin/old.dll (gone)\n    bin/mine.cfg (extra)");
}

}  // namespace
}  // namespace valdex
