/*
 * Tests pack() end to end against the small source tree that the fixture builds: an executable, a
 * 200,000-byte text file, a file with a non-ASCII name and an empty file with a fixed old time,
 * plus a shell script used as the program. Each test builds its PackOptions through options(),
 * runs pack(), and then checks the output directory and the manifest it reads back. Archives are
 * read back with TarArchive or extract_7z_archive, and also with the system's tar and 7zz. Other
 * tests change one option or add one bad name, then expect a UserError and no output. One test
 * runs pack in an unprivileged child process, and the last drives PayloadWriter directly.
 */
#include "tools/pack/packer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "brix/bundle/bundle.h"
#include "brix/digest/file_hash.h"
#include "brix/digest/file_time.h"
#include "brix/os/file.h"
#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "tools/pack/fake_programs.h"
#include "tools/pack/target_system.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/member_index.h"
#include "valdex/manifest/manifest.h"

namespace fs = std::filesystem;

namespace valdex::pack {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using valdex::testing::list_tree;
using valdex::testing::read_file;
using valdex::testing::shell_quote;
using valdex::testing::write_file;
using valdex::testing::write_pe_file;

// The name is spelled as explicit UTF-8 bytes so that it does not depend on this source file's
// encoding. Because "share/" sorts after "lib/", it comes last among the sorted payload names.
const char* const NON_ASCII = "share/caf\xc3\xa9.txt";

class PackerTest : public ::testing::Test {
  protected:
    valdex::testing::TempDir tmp;
    // src and out are built from tmp, so they must stay declared after it: members are initialized
    // in declaration order.
    fs::path src = tmp / "src";
    fs::path out = tmp / "out";

    // The four payload files hold 300,000 + 200,000 + 6 + 0 bytes, which is the byte total that
    // the round-trip test expects.
    void SetUp() override {
        write_file(src / "bin/tool", valdex::testing::random_bytes(300'000, 21));
        // The owner execute bit is added so that the extracted bin/tool can be checked for keeping
        // it.
        fs::permissions(src / "bin/tool", fs::perms::owner_exec, fs::perm_options::add);
        write_file(src / "lib/sub/data.txt", std::string(200'000, 'd'));
        write_file(src / NON_ASCII, "accent");
        write_file(src / "empty", "");
        // The time is fixed at 1,000,000,000 seconds after the epoch, so a restored time cannot
        // match just by being the time the file was written.
        fs::last_write_time(src / "empty",
                            fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(1'000'000'000))));
        // This script is the default program, and name_limits_for reads it as a Linux program.
        write_file(tmp / "program", "#!/bin/sh\necho program\n");
    }

    // kind defaults to TarXz; the bundle and repack tests rely on that for the payload.tar.xz
    // names they expect.
    PackOptions options(ArchiveType kind = ArchiveType::TarXz) const {
        PackOptions o;
        o.src_dir = src;
        o.out_dir = out;
        o.app_name = "Demo";
        o.app_version = {3, 1, "rc"};
        o.archive_type = kind;
        o.exe = tmp / "program";
        return o;
    }
};

// Each kind of archive and its file name.
struct KindCase {
    ArchiveType kind;
    const char* file;
    // Only the two tar kinds get a .index file beside the archive and are read through TarArchive;
    // 7z goes through extract_7z_archive.
    bool tar() const { return kind != ArchiveType::SevenZip; }
};
const KindCase KINDS[] = {
    {ArchiveType::TarXz, "payload.tar.xz"},
    {ArchiveType::TarZstd, "payload.tar.zst"},
    {ArchiveType::SevenZip, "payload.7z"},
};

TEST_F(PackerTest, RoundTripThroughTheEngineForEveryArchiveType) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.file);
        const ArchiveType kind = k.kind;
        // Every kind packs into the same out directory, so files left from the previous kind would
        // break the list_tree checks.
        fs::remove_all(out);
        const PackResult result = pack(options(kind));
        // The empty file counts as a file, so the total is 4.
        EXPECT_EQ(result.files, 4u);
        // 300,000 + 200,000 + 6 ("accent") + 0 = 506,000 bytes.
        EXPECT_EQ(result.bytes, 300'000u + 200'000u + 6u);
        EXPECT_EQ(result.program, out / "program");
        EXPECT_EQ(read_file(out / "program"), read_file(tmp / "program"));
        // A tar has its member index beside it.
        if (k.tar())
            EXPECT_THAT(list_tree(out / ".valdex/_velnor"),
                        ElementsAre("manifest.json", k.file, std::string(k.file) + ".index"));
        else
            EXPECT_THAT(list_tree(out / ".valdex/_velnor"), ElementsAre("manifest.json", k.file));

        const Manifest manifest = read_manifest_file(result.manifest);
        EXPECT_EQ(manifest.app_name, "Demo");
        EXPECT_EQ(manifest.app_version, (AppVersion{3, 1, "rc"}));
        EXPECT_EQ(manifest.archive_type, k.kind);
        EXPECT_EQ(manifest.archive_file.str(), k.file);
        std::vector<std::string> names;
        std::vector<WantedMember> wanted;
        // The manifest stores local times, so each file's UTC mtime is converted through this zone
        // before comparing, and converted back for the extractor.
        const brix::filetools::LocalTimeZone zone;
        for (const auto& [path, info] : manifest.binaries) {
            names.push_back(path.str());
            const fs::path file = src / path;
            EXPECT_EQ(info.size, static_cast<std::int64_t>(fs::file_size(file))) << path.str();
            EXPECT_EQ(info.hash, brix::filetools::file_hash(file)) << path.str();
            EXPECT_EQ(info.mtime, zone.to_local(brix::filetools::get_file_utc_mtime(file)));
            // The wanted list carries each member's time as a file time, so the tar extractor can
            // set it on the written file.
            wanted.push_back({path.str(), brix::filetools::to_file_time(info.mtime, zone)});
        }
        // The manifest yields its paths in sorted order, whatever order the tree was walked in.
        EXPECT_THAT(names, ElementsAre("bin/tool", "empty", "lib/sub/data.txt", NON_ASCII));

        const fs::path dest = tmp / "dest";
        fs::remove_all(dest);
        // Only the tar reader takes the wanted list; the 7z reader extracts everything.
        const ExtractResult extracted = k.tar()
                                            ? TarArchive(kind, result.archive).extract(dest, wanted)
                                            : extract_7z_archive(result.archive, dest);
        EXPECT_EQ(extracted.written.size(), 4u);
        EXPECT_TRUE(extracted.failed.empty() && extracted.missing.empty());
        for (const std::string& name : names)
            EXPECT_EQ(read_file(dest / name), read_file(src / name)) << name;
        // The fixed old time of empty must come back exactly, not as the time of extraction.
        EXPECT_EQ(fs::last_write_time(dest / "empty"), fs::last_write_time(src / "empty"));
        EXPECT_NE(fs::status(dest / "bin/tool").permissions() & fs::perms::owner_exec,
                  fs::perms::none);

        // Each member of a tar, read from where its index says (a pax header
        // for the non-ASCII name), is that member.
        if (!k.tar()) continue;
        // member_index_path gives the .index file written beside the tar.
        const MemberIndex index = read_member_index(member_index_path(result.archive));
        std::vector<std::string> indexed;
        for (const IndexedMember& member : index.members) {
            indexed.push_back(member.name);
            EXPECT_EQ(member.size, fs::file_size(src / member.name)) << member.name;
            // A fresh TarArchive is used for each member, so decoding starts at the offset that
            // the index gives rather than carrying on from an earlier read.
            TarArchive archive(kind, result.archive);
            archive.start_decoding_at(index, member);
            fs::remove_all(dest);
            // Only this member is wanted, with no time given.
            const ExtractResult one = archive.extract(dest, {{member.name, std::nullopt}});
            // Exactly this member is written, which shows the read began at its own header and not
            // at an earlier member.
            EXPECT_THAT(one.written, ElementsAre(member.name));
            EXPECT_EQ(read_file(dest / member.name), read_file(src / member.name));
        }
        // The index lists the members in the same order as the manifest.
        EXPECT_EQ(indexed, names);
    }
}

TEST_F(PackerTest, FilesDatedFarAheadKeepTheirTime) {
    // 2300-01-01 00:00:00.5 UTC: past what a count of nanoseconds holds.
    const brix::os::FileTime far{10'413'792'000, 500'000'000};
    brix::os::File file = brix::os::File::create(src / "lib/sub/data.txt");
    file.set_modification_time(far);
    file.close();
    const PackResult result = pack(options());
    const Manifest manifest = read_manifest_file(result.manifest);
    const FileInfo& info = *manifest.binaries.find(brix::RelPath("lib/sub/data.txt"));
    // 10,413,792,000 s plus 500,000,000 ns is 10,413,792,000,500,000 µs; a time that was cut short
    // or had wrapped round would differ here.
    EXPECT_EQ(info.mtime.utc_us(), far.microseconds()) << info.mtime.isoformat();
    EXPECT_TRUE(info.mtime.offset_seconds);
}

TEST_F(PackerTest, SystemToolsReadThePackersArchives) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.file);
        const ArchiveType kind = k.kind;
        fs::remove_all(out);
        const fs::path dest = tmp / "dest";
        fs::remove_all(dest);
        fs::create_directories(dest);
        const PackResult result = pack(options(kind));
        // Paths under the temporary directory are quoted before they go into a shell command.
        const std::string archive = shell_quote(result.archive);
        // Each archive is read by a standard tool rather than this code's own readers: 7zz for 7z,
        // tar through zstd for .tar.zst, and tar -J for .tar.xz.
        valdex::testing::run_command(kind == ArchiveType::SevenZip
                                         ? "7zz x -bso0 -bsp0 -o" + shell_quote(dest) + " " +
                                               archive
                                     : kind == ArchiveType::TarZstd
                                         ? "tar -C " + shell_quote(dest) + " -I zstd -xf " + archive
                                         : "tar -C " + shell_quote(dest) + " -xJf " + archive);
        for (const char* name : {"bin/tool", "empty", "lib/sub/data.txt", NON_ASCII})
            EXPECT_EQ(read_file(dest / name), read_file(src / name)) << name;
    }
}

TEST_F(PackerTest, BundleIsOneProgramFileCarryingTheResources) {
    PackOptions o = options();
    o.bundle = true;
    const PackResult result = pack(o);
    // With bundle set, the output holds only the program; there is no .valdex folder beside it.
    EXPECT_THAT(list_tree(out), ElementsAre("program"));
    const auto where = brix::bundle::find_payload(out / "program");
    ASSERT_TRUE(where);
    // Everything before the payload offset must be the template program byte for byte, so the
    // bundle only appends to it.
    EXPECT_EQ(read_file(out / "program").substr(0, where->offset), read_file(tmp / "program"));
    const fs::path unpacked = tmp / "unpacked";
    fs::create_directories(unpacked);
    brix::bundle::unpack_payload(out / "program", *where, unpacked);
    // Unpacked, the bundle holds the same _velnor tree that an unbundled pack writes under
    // out/.valdex.
    EXPECT_THAT(list_tree(unpacked),
                ElementsAre("_velnor", "_velnor/manifest.json", "_velnor/payload.tar.xz",
                            "_velnor/payload.tar.xz.index"));
    EXPECT_EQ(read_manifest_file(unpacked / "_velnor/manifest.json").binaries.size(), 4u);
}

TEST_F(PackerTest, BadInputIsRefusedAndLeavesNoOutput) {
    // A regular file, used where a directory is wanted.
    write_file(tmp / "a-file", "");
    struct Case {
        const char* what;
        std::function<void(PackOptions&)> change;
        std::string message;
    };
    // Each case changes one option of a valid set, so the error it names is the only thing wrong.
    const Case cases[] = {
        {"missing source", [&](PackOptions& o) { o.src_dir = tmp / "absent"; },
         "The source directory " + (tmp / "absent").string() + " does not exist"},
        {"source is a file", [&](PackOptions& o) { o.src_dir = tmp / "a-file"; },
         "is not a directory"},
        {"output inside source", [&](PackOptions& o) { o.out_dir = src / "lib/out"; },
         "lies inside the source directory"},
        {"output is the source", [&](PackOptions& o) { o.out_dir = src / "."; },
         "lies inside the source directory"},
        {"output cannot be made", [&](PackOptions& o) { o.out_dir = tmp / "a-file/out"; },
         "Cannot create the output directory"},
        {"missing program", [&](PackOptions& o) { o.exe = tmp / "absent-program"; },
         "absent-program does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackOptions o = options();
        c.change(o);
        EXPECT_THROW_THAT(pack(o), brix::UserError, [&](const brix::UserError& e) {
            EXPECT_THAT(e.message(), HasSubstr(c.message));
        });
        // out must not exist afterwards: every refusal has to come before the output directory is
        // created.
        EXPECT_FALSE(fs::exists(out));
        // This covers the output-inside-source case, whose output directory would lie under src.
        EXPECT_FALSE(fs::exists(src / "lib/out"));
    }
}

// Names a Windows installer could not write are refused, wherever it is
// packed, and names that differ only in letter case when the template is a
// Windows program.
TEST_F(PackerTest, NamesThatWindowsCannotHoldAreRefusedBeforeAnythingIsWritten) {
    // A file from write_pe_file is read as a Windows program, as the limits test below shows, so
    // the letter-case check applies to packs made with it.
    write_pe_file(tmp / "valdex.exe");
    const struct {
        std::vector<const char*> files;
        const char* message;
    } cases[] = {
        {{"lib/aux.txt"}, "Refusing unsafe path 'lib/aux.txt': 'aux.txt' is a device name"},
        {{"lib/CONIN$.txt"}, "'CONIN$.txt' is a device name"},
        {{"CONOUT$"}, "device name"},
        {{"bin/COM0.dll"}, "device name"},
        {{"LPT\u00b9"}, "device name"},
        {{"lib/what?"}, "contains '?'"},
        {{"lib/trailing."}, "ends with '.'"},
        // Names this system holds but Windows would read as a drive, a share
        // or folders, or that are no text at all.
        {{"C:x"}, "Refusing unsafe path 'C:x': a component contains ':'"},
        {{"lib/\\\\srv\\share"}, "contains '\\', which Windows reads as a folder separator"},
        {{"x\\..\\..\\evil"}, "contains '\\'"},
        {{"lib/a\\b", "lib/a/b"}, "contains '\\'"},
        {{"bin/\xff.txt"}, "is not UTF-8"},
        // Letter case in every alphabet, as Windows compares names.
        {{"lib/Data.TXT", "lib/data.txt"},
         "Windows does not tell it apart from 'lib/Data.TXT', which differs only in letter case"},
        {{"\uff21.txt", "\uff41.txt"}, "differs only in letter case"},
        {{"lib/\u0243", "lib/\u0180"}, "differs only in letter case"},
        {{"\u0531\u0562.txt", "\u0561\u0532.txt"}, "differs only in letter case"},
        {{"\u216b.txt", "\u217b.txt"}, "differs only in letter case"},
        {{"\u24b6", "\u24d0"}, "differs only in letter case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The files are removed again at the end of each case, so every case starts from the
        // fixture's four files alone.
        for (const char* file : c.files) write_file(src / file, "x");
        PackOptions for_windows = options();
        for_windows.exe = tmp / "valdex.exe";
        EXPECT_THROW_THAT(pack(for_windows), brix::UserError, [&](const brix::UserError& e) {
            EXPECT_THAT(e.message(), HasSubstr(c.message));
        });
        EXPECT_FALSE(fs::exists(out));
        // A Linux program writes names as the bytes they are: two names are two files.
        if (std::string(c.message).find("letter case") != std::string::npos) {
            EXPECT_EQ(pack(options()).files, 4 + c.files.size());
            fs::remove_all(out);
        } else {
            // Every other case is refused with the Linux template too, since that check does not
            // depend on the template.
            EXPECT_THROW(pack(options()), brix::UserError);
        }
        for (const char* file : c.files) fs::remove(src / file);
    }
}

// The installer keeps its record of what it installed under a name of its
// own at the top of the destination: a payload file there (in any letter
// case) is refused; the name deeper down is an ordinary file.
TEST_F(PackerTest, PayloadFileNamedLikeTheInstallRecordIsRefused) {
    // The default template is the Linux script, yet a mixed-case spelling is still refused: this
    // name is compared without regard to letter case whatever the template.
    for (const char* name : {".valdex-installed.json", ".VALDEX-Installed.Json"}) {
        SCOPED_TRACE(name);
        write_file(src / name, "{}");
        EXPECT_THROW_THAT(pack(options()), brix::UserError,
                          "Refusing path '" + std::string(name) +
                              "': the installer keeps its record of installed files under that "
                              "name");
        // The refusal must come before the .valdex folder is written.
        EXPECT_FALSE(fs::exists(out / ".valdex"));
        fs::remove(src / name);
    }
    // One level down, the same name is an ordinary payload file.
    write_file(src / "lib/.valdex-installed.json", "{}");
    EXPECT_NO_THROW(pack(options()));
}

// Names are held to the limits of the system the template runs on: a source
// on a file system of longer names (an NTFS volume holds 255 UTF-16 units,
// up to 765 bytes) may have names that one holds and the other does not.
TEST_F(PackerTest, TheTemplatesSystemSetsTheLimitsOfNames) {
    // Only the full file from write_pe_file gives Windows; the one written with "NE", a bare
    // two-byte "MZ" file, a script, the built valdex binary and no program at all give Linux.
    write_pe_file(tmp / "valdex.exe");
    write_pe_file(tmp / "dos.exe", "NE");
    write_file(tmp / "short.exe", "MZ");
    const struct {
        std::optional<fs::path> program;
        const char* system;
    } cases[] = {
        {tmp / "valdex.exe", "Windows"},
        {fs::path(VALDEX_BUILD_DIR "/src/valdex/cli/valdex"), "Linux"},
        {tmp / "program", "Linux"},
        {tmp / "dos.exe", "Linux"},
        {tmp / "short.exe", "Linux"},
        {std::nullopt, "Linux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program ? c.program->string() : "no program");
        // system is a C string, so it is compared by content.
        EXPECT_STREQ(name_limits_for(c.program).system, c.system);
    }
}

TEST_F(PackerTest, FailedRepackKeepsTheEarlierPayload) {
    // The first pack succeeds, so there is an earlier payload for the failed repack to leave
    // alone.
    pack(options());
    const std::string manifest = read_file(out / ".valdex/_velnor/manifest.json");
    // Unreadable for the child, which gives up root's privileges first.
    fs::permissions(src / "lib/sub/data.txt", fs::perms::none);
    // Others get full access to tmp and to every folder on the way, so the unprivileged child can
    // walk src and write out; only data.txt stays unreadable.
    fs::permissions(tmp.path(), fs::perms::others_all, fs::perm_options::add);
    for (const fs::path& dir : {src, src / "bin", src / "lib", src / "lib/sub", src / "share", out,
                                out / ".valdex", out / ".valdex/_velnor"})
        fs::permissions(dir, fs::perms::others_all, fs::perm_options::add);
    // The child's status tells what happened: 3 means it could not drop privileges, 1 that pack
    // wrongly succeeded, 2 that the message was wrong, and 0 the expected refusal.
    const int status = valdex::testing::run_in_child([&] {
        // The group is changed before the user, because once setuid has dropped root the process
        // can no longer change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        try {
            pack(options());
            return 1;
        } catch (const brix::UserError& e) {
            return e.message() == "Cannot read " + (src / "lib/sub/data.txt").string() +
                                      ": Permission denied"
                       ? 0
                       : 2;
        }
    });
    EXPECT_EQ(status, 0);
    // The earlier manifest is unchanged byte for byte.
    EXPECT_EQ(read_file(out / ".valdex/_velnor/manifest.json"), manifest);
    // No temporary or partial files are left beside the earlier payload.
    EXPECT_THAT(list_tree(out),
                ElementsAre(".valdex", ".valdex/_velnor", ".valdex/_velnor/manifest.json",
                            ".valdex/_velnor/payload.tar.xz",
                            ".valdex/_velnor/payload.tar.xz.index", "program"));
}

TEST(PayloadWriter, FileThatChangesWhilePackedIsRefused) {
    valdex::testing::TempDir tmp;
    // pack() is not involved here, so add_file's check that a file's size matches its content is
    // tested on its own.
    PayloadWriter writer(ArchiveType::TarXz, tmp / "a.tar.xz");
    // Reported as empty, yet it has content: exactly what a growing file looks like.
    EXPECT_THROW_THAT(
        writer.add_file("status", "/proc/self/status"), brix::UserError,
        [&](const brix::UserError& e) {
            // The whole message is compared, including the advice to pack again.
            EXPECT_EQ(
                e.message(),
                "/proc/self/status changed while it was packed; pack again when it is stable");
        });
}

}  // namespace
}  // namespace valdex::pack
