// The built packer run as its users run it: its command line (version, help,
// usage errors, "--", run modes), and the Debian package of both programs,
// unpacked into a temporary root, packing and installing a payload from there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "tools/pack/fake_programs.h"
#include "valdex/build_config.h"
#include "valdex/manifest/manifest.h"

namespace valdex::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Both paths lead into the build tree, so these tests run the programs as built; VALDEX also
// serves as a template whose bytes must reappear.
const std::string PACK = VALDEX_BUILD_DIR "/src/tools/pack/valdex-pack";
const std::string VALDEX = VALDEX_BUILD_DIR "/src/valdex/cli/valdex";

class PackProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // "tool" and "read me" are 4 and 7 bytes, which is why packing src reports 2 files (11
        // bytes).
        write_file(tmp_ / "src/bin/tool", "tool");
        write_file(tmp_ / "src/readme.txt", "read me");
    }
    // Runs the packer in the test's folder with `args`, colours forced on.
    ProcessResult pack(std::vector<std::string> args, const std::string& program = PACK) {
        // `args` is a copy, so the caller's list stays as it was; `program` lets a test run a
        // packer other than the built one.
        args.insert(args.begin(), program);
        return run_program(args,
                           {"PATH=/usr/bin:/bin", "HOME=" + tmp_.path().string(), "COLUMNS=80",
                            "CLICOLOR_FORCE=1"},
                           tmp_.path(), tmp_.path());
    }

    // Each test object has its own folder, so relative names like src and out never collide
    // between tests.
    TempDir tmp_;
};

TEST_F(PackProgram, VersionAndHelpEndWithStatus0) {
    const ProcessResult version = pack({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "valdex-pack (valdex) " + std::string(VERSION) + "\n");
    // Eager: it wins over everything else on the line, before any check.
    EXPECT_EQ(pack({"missing", "--version"}).out, version.out);

    const ProcessResult help = pack({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, StartsWith("Usage: valdex-pack [OPTIONS] SRC_DIR OUT_DIR\n\n  Packs "));
    // Each line keeps its leading newline and indent, so an option must start its own line of
    // help, not just appear somewhere in the text.
    for (const char* line :
         {"\nOptions:\n\n", "\n  --product-version VERSION ",
          "\n  --archive-type [lzma|zstd|7zip]\n", "\n  --level INTEGER ", "\n  --template PATH ",
          "\n  -v, --verbose / --no-verbose ", "\n  --version ", "\n  -h, --help ",
          "\n  Environment:\n    NO_COLOR=1 "})
        EXPECT_THAT(help.out, HasSubstr(line));
    EXPECT_EQ(help.err, "");
}

TEST_F(PackProgram, UsageErrorsEndWithStatus2) {
    // An existing plain file, so "src a_file" fails because OUT_DIR is a file, not because it is
    // missing.
    write_file(tmp_ / "a_file", "");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Level ranges follow the archive type: 20 is past zstd's 1 to 19, and with no --archive-type,
    // -1 is checked against lzma's 0 to 9.
    const Case cases[] = {
        {{}, "Missing argument 'SRC_DIR'."},
        {{"src"}, "Missing argument 'OUT_DIR'."},
        {{"src", "out", "more"}, "Got unexpected extra argument (more)"},
        {{"absent", "out"}, "Invalid value for 'SRC_DIR': Directory 'absent' does not exist."},
        {{"src", "a_file"}, "Invalid value for 'OUT_DIR': Directory 'a_file' is a file."},
        {{"src", "out", "--archive-type", "zip"},
         "Invalid value for '--archive-type': 'zip' is not one of 'lzma', 'zstd', '7zip'."},
        {{"src", "out", "--archive-type", "zstd", "--level", "20"},
         "Invalid value for '--level': 20 is not in 1 to 19 for zstd."},
        {{"src", "out", "--level", "-1"},
         "Invalid value for '--level': -1 is not in 0 to 9 for lzma."},
        {{"src", "out", "--level", "high"},
         "Invalid value for '--level': 'high' is not a valid integer."},
        {{"src", "out", "--product-version", "26"},
         "Invalid value for '--product-version': '26' is not a version: expected "
         "MAJOR.MINOR[.LABEL]."},
        {{"src", "out", "--name"}, "Option '--name' requires an argument."},
        {{"src", "out", "--name="}, "Invalid value for '--name': The name is empty."},
        {{"src", "out", "--bundle=yes"}, "Option '--bundle' does not take a value."},
        {{"src", "out", "--template", "absent"},
         "Invalid value for '--template': File 'absent' does not exist."},
        {{"src", "out", "-x"}, "No such option: -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProcessResult r = pack(c.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        // The usage line, help hint and message all go to standard output in bold red, with the
        // reset before the final newline.
        EXPECT_EQ(r.out,
                  "\x1b[31;1mUsage: valdex-pack [OPTIONS] SRC_DIR OUT_DIR\n"
                  "Try 'valdex-pack -h' for help.\n\nError: " +
                      c.message + "\x1b[0m\n");
        EXPECT_EQ(r.err, "");
        // No usage error may create OUT_DIR, even when OUT_DIR itself is valid.
        EXPECT_FALSE(fs::exists(tmp_ / "out"));
    }
}

TEST_F(PackProgram, PacksWithRunModesAndArgumentsAfterDoubleDash) {
    // A source named "-src" reads as an option; only the "--" before it makes the packer take it
    // as SRC_DIR.
    fs::rename(tmp_ / "src", tmp_ / "-src");
    const ProcessResult r =
        pack({"--template", VALDEX, "--product-version", "2.5 beta", "--", "-src", "out"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, StartsWith("\x1b[1mPacked 2 files (11 bytes)\x1b[0m\n    archive:   "));
    EXPECT_EQ(read_manifest_file(tmp_ / "out/.valdex/_velnor/manifest.json").app_version,
              (AppVersion{2, 5, "beta"}));
    EXPECT_EQ(read_file(tmp_ / "out/valdex"), read_file(VALDEX));

    // This pack writes into the out folder made above and must still end with status 0.
    const ProcessResult quiet = pack({"-q", "--template", VALDEX, "--", "-src", "out"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    // The verbose summary starts without the bold escape that the default summary above carries.
    const ProcessResult verbose = pack({"-v", "--template", VALDEX, "--", "-src", "out"});
    EXPECT_THAT(verbose.out, StartsWith("Packed 2 files (11 bytes)\n"))
        << "the record of what was packed";
}

TEST_F(PackProgram, UserErrorsEndWithStatus1AndDebugShowsTheStack) {
    // The output folder lies inside the source folder, a user error: status 1 and only a red
    // message on standard output.
    const ProcessResult r = pack({"src", "src/out"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "\x1b[31;1mThe output directory src/out lies inside the source directory src; the "
              "payload would pack itself\x1b[0m\n");
    EXPECT_EQ(r.err, "");
    // With -d the same error ends with status 3 and a stack on standard error.
    const ProcessResult debug = pack({"-d", "src", "src/out"});
    EXPECT_EQ(debug.status, 3);
    EXPECT_THAT(debug.err, HasSubstr("Stack (most recent call last):\n"));
}

// Whatever makes a source name unusable on Windows, the packer says which
// file it is and ends as for any user error, without a stack, when it packs
// for Windows (a Windows program as template).
TEST_F(PackProgram, SourceNamesThatCannotBePackedAreUserErrors) {
    // A file with a PE header as template makes the packer pack for Windows, where these names are
    // refused.
    write_pe_file(tmp_ / "valdex.exe");
    // Messages quote the bad name, so each backslash in it appears doubled; the last case is a
    // full-width A in both cases.
    const struct {
        std::vector<const char*> files;
        const char* message;
    } cases[] = {
        {{"C:x"}, "Refusing unsafe path 'C:x': a component contains ':'"},
        {{"bin/\\\\srv\\share"}, "Refusing unsafe path 'bin/\\\\\\\\srv\\\\share'"},
        {{"x\\..\\..\\evil"}, "Refusing unsafe path 'x\\\\..\\\\..\\\\evil'"},
        {{"bin/CONIN$.txt"}, "'CONIN$.txt' is a device name on Windows"},
        {{"\uff21.txt", "\uff41.txt"}, "which differs only in letter case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case adds its own files to the SetUp sources and removes them afterwards, so the
        // next case sees none of them.
        for (const char* file : c.files) write_file(tmp_ / "src" / file, "x");
        const ProcessResult r = pack({"--template", "valdex.exe", "src", "out"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.message));
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(tmp_ / "out/.valdex"));
        for (const char* file : c.files) fs::remove(tmp_ / "src" / file);
    }
}

// The package is made from this build, unpacked into a temporary root and
// used from there: its packer finds the installed program without being told.
TEST_F(PackProgram, DebianPackageInstallsAPackerThatFindsTheInstalledProgram) {
    const fs::path packages = tmp_ / "packages";
    // cpack writes into the test's folder; its output goes to cpack.log, shown if it fails or
    // makes no .deb.
    const std::string cpack = "cpack -G DEB --config " VALDEX_BUILD_DIR "/CPackConfig.cmake -B '" +
                              packages.string() + "' > '" + (tmp_ / "cpack.log").string() +
                              "' 2>&1";
    ASSERT_EQ(std::system(cpack.c_str()), 0) << read_file(tmp_ / "cpack.log");
    fs::path deb;
    // If several .deb files exist, the one met last in iteration order is used.
    for (const auto& entry : fs::directory_iterator(packages))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << read_file(tmp_ / "cpack.log");
    const fs::path root = tmp_ / "root";
    ASSERT_EQ(std::system(("dpkg -x '" + deb.string() + "' '" + root.string() + "'").c_str()), 0);

    // The packer goes to usr/bin and its program to usr/libexec/valdex; man pages are expected
    // only when the build made them.
    std::vector<std::string> installed{"usr/bin/valdex-pack", "usr/libexec/valdex/valdex"};
    if (VALDEX_HAS_MAN_PAGES) {
        installed.push_back("usr/share/man/man1/valdex.1.gz");
        installed.push_back("usr/share/man/man1/valdex-pack.1.gz");
    }
    for (const std::string& file : installed) EXPECT_TRUE(fs::is_regular_file(root / file)) << file;

    // No --template: the unpacked packer must find usr/libexec/valdex/valdex from its own place,
    // and the next check confirms it packed that copy.
    const ProcessResult packed =
        pack({"src", "installer"}, (root / "usr/bin/valdex-pack").string());
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    EXPECT_EQ(read_file(tmp_ / "installer/valdex"), read_file(root / "usr/libexec/valdex/valdex"));
    // Running the packed program's extract into dest must give back both SetUp files unchanged.
    const ProcessResult extracted = run_program(
        {(tmp_ / "installer/valdex").string(), "extract", "dest"},
        {"PATH=/usr/bin:/bin", "HOME=" + tmp_.path().string()}, tmp_.path(), tmp_.path());
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_EQ(read_file(tmp_ / "dest/bin/tool"), "tool");
    EXPECT_EQ(read_file(tmp_ / "dest/readme.txt"), "read me");
}

}  // namespace
}  // namespace valdex::testing
