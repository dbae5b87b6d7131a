/*
 * Tests the bundle format. write_bundle appends a resource tree to a program file as a tar
 * payload, followed by a trailer; find_payload reads that trailer back into a PayloadLocation,
 * which the unpack, read and member-table functions then use. The fixture writes a random
 * 100,000-byte program and a small resource tree. write_raw_bundle forges bundles that carry any
 * payload under a valid trailer. Cases cover round trips, bundling a bundle again, damage to each
 * part, the slot in the program part that records the payload offset, and refused entries. A probe
 * reruns this test binary as a bundle to check unpacking at start and cleanup at exit.
 */
#include "brix/bundle/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include "brix/bundle/program_slot.h"
#include "brix/bundle/trailer.h"
#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"
#include "brix/os/process.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/test_archives.h"

namespace fs = std::filesystem;

namespace brix::bundle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using valdex::testing::list_tree;
using valdex::testing::read_file;
using valdex::testing::TempDir;
using valdex::testing::write_file;

// Each test gets a fresh temporary directory, and every path the test uses lies under it.
class BundleTest : public ::testing::Test {
  protected:
    TempDir tmp;
    fs::path exe = tmp / "program";
    fs::path resources = tmp / "resources";
    fs::path bundled = tmp / "bundled";
    fs::path unpacked = tmp / "unpacked";

    void SetUp() override {
        // A 100,000-byte program puts the payload of a fresh bundle at offset 100,000. run.sh is
        // made executable so the tests can check that the bit survives.
        write_file(exe, valdex::testing::random_bytes(100'000, 11));
        write_file(resources / "_velnor/manifest.json", "{}");
        write_file(resources / "_velnor/payload.tar.xz", valdex::testing::random_bytes(50'000, 12));
        write_file(resources / "_velnor/tools/run.sh", "#!/bin/sh\n");
        fs::permissions(resources / "_velnor/tools/run.sh", fs::perms::owner_exec,
                        fs::perm_options::add);
        fs::create_directories(unpacked);
    }

    // Checks `where` against the bundle and unpacks it.
    void unpack(const fs::path& file) {
        const auto where = find_payload(file);
        ASSERT_TRUE(where);
        unpack_payload(file, *where, unpacked);
    }

    // Makes a bundle whose payload is `payload` (any bytes) with a valid trailer.
    void write_raw_bundle(const std::string& payload) {
        // The trailer's checksum is the xxh64 hex digest of the payload bytes. The offset 100,000
        // is the length of the fake program.
        auto hash = digest::new_hash("xxh64");
        hash.update(payload);
        // No table size is given. These forged payloads have no member table, as the later check
        // that table_size is 0 shows.
        const PayloadLocation where{100'000, payload.size(), hash.hexdigest()};
        const auto trailer = encode_trailer(where);
        // The layout is the program bytes, then the payload, then the raw trailer bytes.
        write_file(bundled,
                   read_file(exe) + payload +
                       std::string(reinterpret_cast<const char*>(trailer.data()), trailer.size()));
    }
};

TEST_F(BundleTest, RoundTripKeepsTheProgramAndTheResourceTree) {
    write_bundle(exe, resources, bundled);
    const auto where = find_payload(bundled);
    ASSERT_TRUE(where);
    // The payload starts right after the program, whose bytes stay an unchanged prefix of the
    // bundle.
    EXPECT_EQ(where->offset, 100'000u);
    EXPECT_EQ(read_file(bundled).substr(0, 100'000), read_file(exe));
    unpack(bundled);
    EXPECT_THAT(list_tree(unpacked),
                ElementsAre("_velnor", "_velnor/manifest.json", "_velnor/payload.tar.xz",
                            "_velnor/tools", "_velnor/tools/run.sh"));
    for (const char* name : {"_velnor/manifest.json", "_velnor/payload.tar.xz"})
        EXPECT_EQ(read_file(unpacked / name), read_file(resources / name)) << name;
    // The executable bit of run.sh survives bundling and unpacking.
    EXPECT_NE(fs::status(unpacked / "_velnor/tools/run.sh").permissions() & fs::perms::owner_exec,
              fs::perms::none);

    // Its member table lists each file, whose bytes read straight from the
    // program file are the resource's.
    const auto table = read_member_table(bundled, *where);
    ASSERT_TRUE(table);
    std::vector<std::string> names;
    // The table lists regular files only, without the directories that list_tree shows.
    for (const BundledFile& file : *table) {
        names.push_back(file.name);
        EXPECT_EQ(read_bundled_file(bundled, *where, file), read_file(resources / file.name));
        EXPECT_EQ(file.executable, file.name == "_velnor/tools/run.sh") << file.name;
    }
    EXPECT_THAT(names, ElementsAre("_velnor/manifest.json", "_velnor/payload.tar.xz",
                                   "_velnor/tools/run.sh"));
}

TEST_F(BundleTest, BundlingABundleReplacesItsPayload) {
    write_bundle(exe, resources, bundled);
    fs::remove_all(resources / "_velnor/tools");
    // The input already carries a payload, and the new bundle replaces it instead of stacking
    // another. So the offset stays 100,000 and the removed tools directory is gone.
    write_bundle(bundled, resources, tmp / "again");
    EXPECT_EQ(find_payload(tmp / "again")->offset, 100'000u);
    unpack(tmp / "again");
    EXPECT_THAT(list_tree(unpacked),
                ElementsAre("_velnor", "_velnor/manifest.json", "_velnor/payload.tar.xz"));
}

TEST_F(BundleTest, PlainProgramsCarryNoPayload) {
    // A program with no trailer, or a file shorter than any trailer, gives nullopt. A missing file
    // throws filesystem_error instead.
    EXPECT_EQ(find_payload(exe), std::nullopt);
    write_file(tmp / "tiny", "short");
    EXPECT_EQ(find_payload(tmp / "tiny"), std::nullopt);
    EXPECT_THROW(find_payload(tmp / "absent"), fs::filesystem_error);
}

TEST_F(BundleTest, DamagedBundlesAreReportedClearly) {
    write_bundle(exe, resources, bundled);
    const std::string good = read_file(bundled);
    const std::size_t payload_middle = 100'000 + 20'000;  // inside payload.tar.xz
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string bad_trailer = good, bad_payload = good, bad_header = good;
    bad_trailer[good.size() - 30] ^= 1;  // inside the recorded payload size
    bad_payload[payload_middle] ^= 1;    // file data: only the checksum sees it
    bad_header[100'000 + 148] ^= 1;      // the first tar header's own checksum
    // Random bytes with a correct size and checksum in the trailer, so only the tar reader can
    // reject them.
    write_raw_bundle(valdex::testing::random_bytes(4096, 13));
    // Read before the loop, since each case overwrites bundled.
    const std::string unrecognised = read_file(bundled);
    // The truncated case drops 20,000 payload bytes but keeps the trailer, so the file no longer
    // has the size the trailer records.
    const Case cases[] = {
        {"trailer", bad_trailer, "trailer of its bundled resources is corrupt"},
        {"payload", bad_payload, "fail their checksum"},
        {"tar header", bad_header, "cannot be unpacked"},
        {"truncated", good.substr(0, 100'000) + good.substr(payload_middle), "truncated"},
        {"not a tar", unrecognised, "cannot be unpacked (Unrecognized archive format)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(bundled, c.bytes);
        // Each case starts from an empty directory, so leftovers from an earlier case cannot
        // affect it.
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        EXPECT_THROW_THAT(unpack(bundled), BundleError, [&](const BundleError& e) {
            EXPECT_THAT(e.message(), HasSubstr(bundled.string()));
            EXPECT_THAT(e.message(), HasSubstr(c.message));
            // The user can mend it (a fresh copy of the program): a system
            // error as cause would make it an unexpected error.
            EXPECT_FALSE(e.cause()) << error_text(e.cause());
        });
    }
}

// A resource read or unpacked alone is checked on its own: damage in its
// bytes, or in the table that says where they are, is found without
// reading the rest of the payload.
TEST_F(BundleTest, DamagedResourcesAreFoundWhenReadAlone) {
    write_bundle(exe, resources, bundled);
    const std::string good = read_file(bundled);
    const PayloadLocation where = *find_payload(bundled);
    // The member table sits at the end of the payload: it starts at offset + size - table_size.
    const std::size_t table_at = where.offset + where.size - where.table_size;
    const BundledFile manifest = read_member_table(bundled, where)->front();
    ASSERT_EQ(manifest.name, "_velnor/manifest.json");
    std::string bad_resource = good, bad_table = good;
    // A member's offset counts from the start of the payload.
    bad_resource[where.offset + manifest.offset] ^= 1;
    bad_table[table_at + 20] ^= 1;  // inside the first name
    write_file(bundled, bad_resource);
    EXPECT_THROW_THAT(read_bundled_file(bundled, where, manifest), BundleError,
                      HasSubstr("is damaged: its bundled resource '_velnor/manifest.json' fails "
                                "its checksum"));
    EXPECT_THROW_THAT(unpack_bundled_file(bundled, where, manifest, tmp / "manifest.json"),
                      BundleError, HasSubstr("fails its checksum"));
    // unpack_bundled_file must not leave a damaged output file behind.
    EXPECT_FALSE(fs::exists(tmp / "manifest.json")) << "a damaged resource was left behind";
    write_file(bundled, bad_table);
    EXPECT_THROW_THAT(read_member_table(bundled, where), BundleError,
                      HasSubstr("is damaged: the table of its bundled resources is corrupt"));
}

// The resources of a bundle are read where they lie; only those asked for
// as files are unpacked, into a private directory that goes with them. A
// payload bundled before there were member tables is unpacked whole.
TEST_F(BundleTest, ResourcesAreReadInPlaceAndUnpackedOneAtATime) {
    const fs::path temp = tmp / "temp";
    fs::create_directories(temp);
    // The system's temporary directory is this test's own while it runs.
    struct TemporaryDirectoryScope {
        // Saves TMPDIR, and the destructor restores or unsets it, so later tests see the
        // environment as it was.
        explicit TemporaryDirectoryScope(const fs::path& dir) {
            if (const char* was = std::getenv("TMPDIR")) before = was;
            valdex::testing::set_env("TMPDIR", dir.string());
        }
        ~TemporaryDirectoryScope() {
            if (before)
                valdex::testing::set_env("TMPDIR", *before);
            else
                valdex::testing::unset_env("TMPDIR");
        }
        std::optional<std::string> before;
    } temporary_directory(temp);
    write_bundle(exe, resources, bundled);
    {
        // Scoped so that the check after the block can show what destroying the bundle removes.
        BundledResources bundle(bundled, *find_payload(bundled));
        EXPECT_EQ(bundle.read("_velnor/manifest.json"), "{}");
        // read serves the bytes straight from the program file and writes nothing to the temporary
        // directory.
        EXPECT_TRUE(fs::is_empty(temp)) << "reading unpacked something";
        const fs::path archive = bundle.file("_velnor/payload.tar.xz");
        EXPECT_EQ(read_file(archive), read_file(resources / "_velnor/payload.tar.xz"));
        // Asking again returns the same path, so the file is unpacked only once.
        EXPECT_EQ(bundle.file("_velnor/payload.tar.xz"), archive);
        // An absent resource yields a path that does not exist rather than an error, while read of
        // the same name throws ValueError.
        EXPECT_FALSE(fs::exists(bundle.file("_velnor/absent"))) << "no such resource";
        // The file sits two levels below its private directory, which holds only what was asked
        // for.
        EXPECT_THAT(list_tree(archive.parent_path().parent_path()),
                    ElementsAre("_velnor", "_velnor/payload.tar.xz"));
        EXPECT_THROW(bundle.read("_velnor/absent"), ValueError);
        EXPECT_THAT(list_tree(bundle.unpack_all()),
                    ElementsAre("_velnor", "_velnor/manifest.json", "_velnor/payload.tar.xz",
                                "_velnor/tools", "_velnor/tools/run.sh"));
    }
    // Destroying BundledResources removed its private directory, leaving temp empty again.
    EXPECT_TRUE(fs::is_empty(temp)) << "the unpacked resources outlived their owner";

    // Without a table: the payload as an older packer wrote it.
    const PayloadLocation where = *find_payload(bundled);
    const std::string bytes = read_file(bundled);
    // Rewrites the bundle with the payload minus its trailing table, so the new trailer records a
    // table_size of 0.
    write_raw_bundle(bytes.substr(where.offset, where.size - where.table_size));
    ASSERT_EQ(find_payload(bundled)->table_size, 0u);
    // Without a table there is no member list. The reads below work only by unpacking the whole
    // payload.
    EXPECT_EQ(read_member_table(bundled, *find_payload(bundled)), std::nullopt);
    {
        BundledResources bundle(bundled, *find_payload(bundled));
        EXPECT_EQ(bundle.read("_velnor/manifest.json"), "{}");
        EXPECT_EQ(read_file(bundle.file("_velnor/tools/run.sh")), "#!/bin/sh\n");
    }
}

// A copy of a program that marks where its payload starts says so; a
// bundle cut short cannot be bundled again, nor a program that marks the
// place twice.
TEST_F(BundleTest, TheProgramPartSaysWhereItsPayloadStarts) {
    const std::string marker = program_slot_marker();
    // Reads the 8 bytes after the marker as a little-endian number, from the highest byte down.
    // For example, 100,024 is stored as b8 86 01 00 00 00 00 00.
    const auto offset_in = [&](const std::string& bytes) {
        const std::size_t at = bytes.find(marker);
        EXPECT_EQ(bytes.find(marker, at + 1), std::string::npos) << "marked twice";
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + PROGRAM_SLOT_MARKER_SIZE + i]);
        return value;
    };
    // The marker is followed by 8 zero bytes, the slot that write_bundle fills with the payload
    // offset.
    write_file(exe, valdex::testing::random_bytes(1000, 14) + marker + std::string(8, '\0') +
                        valdex::testing::random_bytes(99'000, 15));
    write_bundle(exe, resources, bundled);
    EXPECT_EQ(offset_in(read_file(bundled)), find_payload(bundled)->offset);
    // Bundled again: the same place.
    write_bundle(bundled, resources, tmp / "again");
    EXPECT_EQ(offset_in(read_file(tmp / "again")), 100'024u);

    const std::string whole = read_file(bundled);
    // With 10 bytes cut off, the slot still says this is a bundle but the trailer is unreadable,
    // so write_bundle refuses it.
    write_file(tmp / "cut", whole.substr(0, whole.size() - 10));
    EXPECT_THROW_THAT(write_bundle(tmp / "cut", resources, tmp / "from-cut"), UserError,
                      HasSubstr("it is a damaged bundle, its resources cut off or altered"));
    // Two markers are refused, and the message gives the count.
    write_file(exe, marker + std::string(8, '\0') + marker + std::string(8, '\0'));
    EXPECT_THROW_THAT(write_bundle(exe, resources, bundled), UserError,
                      HasSubstr("it marks 2 places for its payload's offset"));
}

TEST_F(BundleTest, PayloadWithUnsafeEntriesIsRefused) {
    // Two hostile payloads: a symlink named _velnor that points outside, and an entry that escapes
    // upward through "..". Nothing may be written in either case.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "symlink" : "dot-dot");
        const fs::path tar = tmp / "evil.tar";
        valdex::testing::write_tar(
            tar,
            {link ? valdex::testing::TestEntry{"_velnor", "/etc",
                                               valdex::testing::EntryKind::Symlink}
                  : valdex::testing::TestEntry{"../escaped", "evil"}},
            false);
        write_raw_bundle(read_file(tar));
        EXPECT_THROW(unpack(bundled), BundleError);
        EXPECT_FALSE(fs::exists(tmp / "escaped"));
        EXPECT_THAT(list_tree(unpacked), ::testing::IsEmpty());
    }
}

TEST_F(BundleTest, ResourcesThatCannotBeBundledAreRefused) {
    // A symlink, and then a file name with non-ASCII bytes, each make write_bundle fail.
    fs::create_symlink("/etc/passwd", resources / "_velnor/link");
    EXPECT_THROW(write_bundle(exe, resources, bundled), UserError);
    fs::remove(resources / "_velnor/link");
    write_file(resources / "_velnor/caf\xc3\xa9", "x");
    EXPECT_THROW(write_bundle(exe, resources, bundled), UserError);
    EXPECT_FALSE(fs::exists(bundled));
    // After a refusal, no output or partly written file with "bundled" in its name is left.
    EXPECT_THAT(list_tree(tmp.path()), ::testing::Not(::testing::Contains(HasSubstr("bundled"))));
}

// The probe runs inside a bundled copy of this test program (see below).
TEST(BundleRuntimeProbe, ReportsTheResourceDirectory) {
    // Skipped in a normal run. In the child, the environment names a file that receives the
    // report.
    const char* out = std::getenv("VALDEX_BUNDLE_PROBE_OUT");
    if (!out) GTEST_SKIP() << "runs only inside a bundled copy of this program";
    try {
        running_bundle();
    } catch (const BundleError& e) {
        // A damaged bundle is reported through the file, and the probe returns normally, so the
        // child still exits 0.
        write_file(out, "damaged: " + e.message());
        return;
    }
    const auto& dir = bundled_resource_dir();
    ASSERT_TRUE(dir);
    // A second call returns the same object, so the resources were unpacked once.
    EXPECT_EQ(&bundled_resource_dir(), &dir) << "unpacked once";
    struct stat st {};
    stat(dir->c_str(), &st);
    // The report is the directory, its permission bits in decimal, and the manifest contents.
    write_file(out, dir->string() + "\n" + std::to_string(st.st_mode & 0777) + "\n" +
                        read_file(*dir / "_velnor/manifest.json"));
    if (std::getenv("VALDEX_BUNDLE_PROBE_CTRL_C")) {
        // The parent expects exit status 1 on this path, and still expects the directory to be
        // gone.
        install_interrupt_handler();
        std::raise(SIGINT);
        check_interrupt();
    }
}

TEST_F(BundleTest, RunningBundleUnpacksOnceAndRemovesItsDirectoryAtExit) {
    // This test binary itself carries no payload.
    EXPECT_EQ(bundled_resource_dir(), std::nullopt) << "this test program is not a bundle";
    // Bundles this very test binary, so the bundle can run the probe test inside it.
    write_bundle(os::executable_path(), resources, bundled);
    fs::permissions(bundled, fs::perms::owner_exec, fs::perm_options::add);
    for (const bool ctrl_c : {false, true}) {
        SCOPED_TRACE(ctrl_c ? "Ctrl+C" : "normal end");
        const fs::path out = tmp / "probe.txt";
        // The child's output is discarded; only the probe file is checked.
        const std::string command = std::string(ctrl_c ? "VALDEX_BUNDLE_PROBE_CTRL_C=1 " : "") +
                                    "VALDEX_BUNDLE_PROBE_OUT=" + valdex::testing::shell_quote(out) +
                                    " " + valdex::testing::shell_quote(bundled) +
                                    " --gtest_filter=BundleRuntimeProbe.* >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), ctrl_c ? 1 : 0);
        const std::string report = read_file(out);
        const std::string dir = report.substr(0, report.find('\n'));
        EXPECT_EQ(report.substr(dir.size()), "\n448\n{}");  // 448 = 0700
        EXPECT_THAT(dir, HasSubstr("valdex-resources-"));
        // The directory was removed once the child ended, both normally and after SIGINT.
        EXPECT_FALSE(fs::exists(dir)) << dir;
    }

    // Cut short, its trailer is gone; its program part still says that it
    // is a bundle. So is one extended.
    const std::string whole = read_file(bundled);
    // Three damaged forms: 10 bytes cut from the end, 100,000 bytes cut from the end, and extra
    // bytes appended. Each is reported as truncated or extended through the probe, which exits 0.
    for (const std::string& bytes : {whole.substr(0, whole.size() - 10),
                                     whole.substr(0, whole.size() - 100'000), whole + "more"}) {
        write_file(bundled, bytes);
        fs::permissions(bundled, fs::perms::owner_exec, fs::perm_options::add);
        const fs::path out = tmp / "probe.txt";
        const std::string command = "VALDEX_BUNDLE_PROBE_OUT=" + valdex::testing::shell_quote(out) +
                                    " " + valdex::testing::shell_quote(bundled) +
                                    " --gtest_filter=BundleRuntimeProbe.* >/dev/null 2>&1";
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
        EXPECT_EQ(read_file(out), "damaged: The program file " + bundled.string() +
                                      " is damaged: its bundled resources are truncated or "
                                      "were extended");
    }
}

}  // namespace
}  // namespace brix::bundle
