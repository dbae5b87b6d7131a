// The built packer on what engineers give it: sources it cannot read or
// must not pack (links, pipes), outputs it cannot write, no program to
// pack, the program it packs by default, names for Linux and Windows, and
// its progress display.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "tools/pack/fake_programs.h"

namespace valdex::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string PACK = VALDEX_BUILD_DIR "/src/tools/pack/valdex-pack";
const std::string VALDEX = VALDEX_BUILD_DIR "/src/valdex/cli/valdex";
const std::string SHIPPED = VALDEX_BUILD_DIR "/src/tools/pack/valdex";

class PackSources : public ::testing::Test {
  protected:
    TempDir tmp_;

    void SetUp() override {
        write_file(tmp_ / "src/bin/tool", "tool");
        write_file(tmp_ / "src/doc/readme.txt", "read me");
        // Others may enter, for runs as nobody.
        for (const fs::path& dir : {tmp_.path(), tmp_ / "src", tmp_ / "src/bin", tmp_ / "src/doc"})
            fs::permissions(dir, fs::perms::all);
    }

    // Runs `argv` in the test's folder, colours forced on; as nobody when
    // `as_nobody` and this is root (permissions do not bind root).
    ProcessResult run(std::vector<std::string> argv, bool as_nobody = false,
                      std::vector<std::string> env = {}) const {
        if (as_nobody && ::geteuid() == 0)
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        env.insert(env.end(),
                   {"PATH=/usr/bin:/bin", "HOME=" + tmp_.path().string(), "CLICOLOR_FORCE=1"});
        return run_program(argv, env, tmp_.path(), tmp_.path());
    }
    ProcessResult pack(std::vector<std::string> args, bool as_nobody = false) const {
        args.insert(args.begin(), PACK);
        return run(args, as_nobody);
    }
};

std::string red(const std::string& text) {
    return "\x1b[31;1m" + text + "\x1b[0m\n";
}

// What the user can mend ends with a red message naming the path and the
// system's reason, status 1, no stack, and nothing written.
TEST_F(PackSources, WhatTheUserCanMendIsAUserErrorWithTheReason) {
    const fs::path src = tmp_ / "src";
    const struct {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"an unreadable file",
         [&] { fs::permissions(src / "doc/readme.txt", fs::perms::none); },
         {"src", "out"},
         "Cannot read src/doc/readme.txt: Permission denied"},
        {"an unreadable folder",
         [&] { fs::permissions(src / "doc", fs::perms::none); },
         {"src", "out"},
         "Cannot read src/doc: Permission denied"},
        {"an unreadable source directory",
         [&] { fs::permissions(src, fs::perms::owner_all); },
         {"src", "out"},
         "Cannot read the source directory src: Permission denied"},
        {"an output that cannot be made",
         [&] {
             fs::create_directory(tmp_ / "locked");
             fs::permissions(tmp_ / "locked", fs::perms::owner_all | fs::perms::others_read |
                                                  fs::perms::others_exec);
         },
         {"src", "locked/out"},
         "Cannot create the output directory locked/out: Permission denied"},
        {"an output that cannot be written",
         [] {},
         {"src", "locked"},
         "Cannot write in locked: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::vector<std::string> args{"--template", VALDEX};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = pack(args, /*as_nobody=*/true);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out, red(c.message));
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(tmp_ / "out/valdex"));
        for (const fs::path& p : {src / "doc/readme.txt", src / "doc", src})
            fs::permissions(p, fs::perms::all);
    }
    EXPECT_TRUE(fs::is_empty(tmp_ / "locked")) << "the staging directory was left behind";
}

// Links and special files are named in one error and nothing is packed;
// with --follow-links a link that stays inside SRC_DIR is packed as what it
// leads to, one that leads out is still refused.
TEST_F(PackSources, LinksAndPipesAreRefusedUnlessTheyCanBeFollowedInside) {
    write_file(tmp_ / "outside/passwd", "secret");
    fs::create_symlink(tmp_ / "outside/passwd", tmp_ / "src/bin/passwd");
    fs::create_directory_symlink("doc", tmp_ / "src/docs");
    ASSERT_EQ(::mkfifo((tmp_ / "src/bin/fifo").c_str(), 0644), 0);
    const ProcessResult refused = pack({"--template", VALDEX, "src", "out"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.out,
              red("Cannot pack 3 entries in src:\n"
                  "    bin/fifo: a named pipe\n"
                  "    bin/passwd: a symbolic link (to " +
                  (tmp_ / "outside/passwd").string() +
                  ")\n"
                  "    docs: a symbolic link (to doc)\n"
                  "Symbolic links are packed only with --follow-links, and then only those that "
                  "lead to files or folders inside the source directory."));
    EXPECT_EQ(refused.err, "");
    EXPECT_FALSE(fs::exists(tmp_ / "out"));

    const ProcessResult followed = pack({"--template", VALDEX, "--follow-links", "src", "out"});
    EXPECT_EQ(followed.status, 1);
    EXPECT_THAT(followed.out, HasSubstr("bin/passwd: a symbolic link that leads outside"));
    EXPECT_THAT(followed.out, Not(HasSubstr("docs")));

    fs::remove(tmp_ / "src/bin/passwd");
    fs::remove(tmp_ / "src/bin/fifo");
    const ProcessResult packed = pack({"--template", VALDEX, "--follow-links", "src", "out"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    EXPECT_EQ(
        run({(tmp_ / "out/valdex").string(), "list"}).out,
        "4  bin/tool\n7  doc/readme.txt\n7  docs/readme.txt\n\x1b[1m3 files (18 bytes)\x1b[0m\n");
}

// Without --template, a packer in a build tree packs the program made for
// shipping beside it: without debug information, which the build's own
// file carries. A packer that finds no program packs nothing.
TEST_F(PackSources, WithoutATemplateTheShippedProgramIsPackedOrNothing) {
    const ProcessResult r = pack({"src", "out"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string copied = read_file(tmp_ / "out/valdex");
    EXPECT_EQ(copied, read_file(SHIPPED));
    EXPECT_EQ(copied.find(".debug_info"), std::string::npos);
    EXPECT_NE(read_file(VALDEX).find(".debug_info"), std::string::npos);
    EXPECT_EQ(run({(tmp_ / "out/valdex").string(), "extract", "dest"}).status, 0);
    EXPECT_EQ(read_file(tmp_ / "dest/doc/readme.txt"), "read me");

    fs::create_directories(tmp_ / "lonely/bin");
    fs::copy_file(PACK, tmp_ / "lonely/bin/valdex-pack");
    const ProcessResult none = run({(tmp_ / "lonely/bin/valdex-pack").string(), "src", "none"});
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_EQ(none.out, red("No valdex program to pack: neither " +
                            (tmp_ / "lonely/libexec/valdex/valdex").string() + " nor " +
                            (tmp_ / "lonely/bin/valdex").string() +
                            " exists; give one with --template PATH"));
    EXPECT_FALSE(fs::exists(tmp_ / "none"));
}

// Names that differ only in letter case are two files for a Linux program,
// which installs both; a Windows program could not, and is refused them.
TEST_F(PackSources, NamesThatDifferOnlyInCaseArePackedForLinuxOnly) {
    write_file(tmp_ / "src/doc/Index.html", "upper");
    write_file(tmp_ / "src/doc/index.html", "lower");
    ASSERT_EQ(pack({"--template", VALDEX, "src", "out"}).status, 0);
    EXPECT_EQ(run({(tmp_ / "out/valdex").string(), "extract", "dest"}).status, 0);
    EXPECT_EQ(read_file(tmp_ / "dest/doc/Index.html"), "upper");
    EXPECT_EQ(read_file(tmp_ / "dest/doc/index.html"), "lower");

    write_pe_file(tmp_ / "valdex.exe");
    const ProcessResult windows = pack({"--template", "valdex.exe", "src", "win"});
    EXPECT_EQ(windows.status, 1);
    EXPECT_EQ(windows.out, red("Refusing path 'doc/index.html': Windows does not tell it apart "
                               "from 'doc/Index.html', which differs only in letter case"));
}

// The progress of packing is for a console to watch: drawn on a terminal,
// gone when done, never logged.
TEST_F(PackSources, ProgressIsShownOnATerminalOnly) {
    const std::vector<std::string> argv{PACK, "-v", "--template", VALDEX, "src", "out"};
    const ProcessResult terminal =
        run(argv, false, {"QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=80"});
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_THAT(terminal.out, HasSubstr("\rPacking... "));
    EXPECT_THAT(terminal.out, HasSubstr("\r\x1b[2K")) << "the display is not removed at its end";
    const ProcessResult pipe = run(argv);
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_THAT(pipe.out, Not(HasSubstr("Packing...")));
    EXPECT_THAT(read_file(tmp_ / "out/.valdex/_velnor/manifest.json"), HasSubstr("readme.txt"));
}

}  // namespace
}  // namespace valdex::testing
