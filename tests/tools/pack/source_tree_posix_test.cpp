// Gathering the files to pack from a tree with symbolic links, named pipes
// and sockets, and from folders that cannot be read.
#include "tools/pack/source_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "brix/errors/user_error.h"
#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace valdex::pack {
namespace {

using ::testing::ElementsAreArray;
using valdex::testing::write_file;

// This text is appended to a refusal only when some entry was refused for being a symbolic link,
// as the test below works out.
const char* const LINK_HINT =
    "\nSymbolic links are packed only with --follow-links, and then only those that lead to "
    "files or folders inside the source directory.";

class SourceTreeTest : public ::testing::Test {
  protected:
    valdex::testing::TempDir tmp;
    fs::path src = tmp / "src";

    // SetUp is also called again for each case after src is removed; outside/passwd lies beyond
    // src for the links to point at.
    void SetUp() override {
        write_file(src / "bin/tool", "tool");
        write_file(src / "share/doc/index.html", "index");
        write_file(tmp / "outside/passwd", "secret");
    }

    // The payload names gathered, each with the file it is read from.
    std::vector<std::string> gathered(LinkPolicy links) const {
        std::vector<std::string> out;
        // Each entry is rendered as "name <- path relative to tmp (size)", for example "bin/tool
        // <- src/bin/tool (4)", so a followed link shows the real file it is read from.
        for (const SourceEntry& e : gather_sources(src, links))
            out.push_back(e.name.str() + " <- " + e.path.lexically_relative(tmp.path()).string() +
                          " (" + std::to_string(e.size) + ")");
        return out;
    }

    // The refusal of `items` (sorted), as the packer words it.
    std::string refusal(const std::vector<std::string>& items, bool links_hint) const {
        // One item reads "1 entry" and two read "2 entries"; each item follows on its own line,
        // indented four spaces.
        std::string text = "Cannot pack " + std::to_string(items.size()) +
                           (items.size() == 1 ? " entry" : " entries") + " in " + src.string() +
                           ":";
        for (const std::string& item : items) text += "\n    " + item;
        return text + (links_hint ? LINK_HINT : "");
    }
};

// Binding a Unix-domain socket creates the socket file; the file stays after the descriptor is
// closed.
void make_socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size, and the path plus its terminating null must fit, hence strictly
    // less before the strcpy.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// The gathered output of the fixture tree alone, sorted; 4 and 5 are the lengths of "tool" and
// "index".
const std::vector<std::string> PLAIN = {"bin/tool <- src/bin/tool (4)",
                                        "share/doc/index.html <- src/share/doc/index.html (5)"};

// Without --follow-links every link is refused; with it, a link is packed
// as what it leads to when that is a file or a folder inside SRC_DIR.
// Anything else is refused either way, and one error names every entry.
TEST_F(SourceTreeTest, LinksAndSpecialFilesAreRefusedOrFollowedInsideOnly) {
    const fs::path secret = tmp / "outside/passwd";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> refused;                    // without --follow-links
        std::vector<std::string> refused_when_followed;      // empty: packed, as below
        std::vector<std::string> packed_when_followed = {};  // besides the plain files
    };
    const Case cases[] = {
        {"a link to a file outside",
         [&] { fs::create_symlink(secret, src / "bin/passwd"); },
         {"bin/passwd: a symbolic link (to " + secret.string() + ")"},
         {"bin/passwd: a symbolic link that leads outside the source directory (to " +
          secret.string() + ")"}},
        {"a link inside that leads on outside",
         [&] {
             // A chain of links: bin/hop leads to hop, which leads outside, and both links are
             // named in the one error.
             fs::create_symlink("../hop", src / "bin/hop");
             fs::create_symlink("../outside/passwd", src / "hop");
         },
         {"bin/hop: a symbolic link (to ../hop)", "hop: a symbolic link (to ../outside/passwd)"},
         {"bin/hop: a symbolic link that leads outside the source directory (to ../hop)",
          "hop: a symbolic link that leads outside the source directory (to ../outside/passwd)"}},
        {"a link to a folder outside",
         [&] { fs::create_directory_symlink(tmp / "outside", src / "ext"); },
         {"ext: a symbolic link (to " + (tmp / "outside").string() + ")"},
         {"ext: a symbolic link that leads outside the source directory (to " +
          (tmp / "outside").string() + ")"}},
        {"a link to a file inside",
         [&] { fs::create_symlink("tool", src / "bin/tool-link"); },
         {"bin/tool-link: a symbolic link (to tool)"},
         {},
         {"bin/tool-link <- src/bin/tool (4)"}},
        {"a link to a folder inside",
         [&] { fs::create_directory_symlink("share/doc", src / "docs"); },
         {"docs: a symbolic link (to share/doc)"},
         {},
         {"docs/index.html <- src/share/doc/index.html (5)"}},
        {"a link whose name a terminal would act on",
         [&] { fs::create_symlink("tool", src / "bin/two\nlines\x1b[2J"); },
         {"bin/two\\nlines\\x1b[2J: a symbolic link (to tool)"},
         {},
         {"bin/two\nlines\x1b[2J <- src/bin/tool (4)"}},
        {"a broken link",
         [&] { fs::create_symlink("nowhere", src / "broken"); },
         {"broken: a symbolic link (to nowhere)"},
         {"broken: a broken symbolic link (to nowhere)"}},
        {"a link to a folder that holds it",
         [&] { fs::create_directory_symlink("../..", src / "share/doc/up"); },
         {"share/doc/up: a symbolic link (to ../..)"},
         {"share/doc/up: a symbolic link to a folder that holds it (to ../..)"}},
        {"a link to itself",
         [&] { fs::create_symlink("loop", src / "loop"); },
         {"loop: a symbolic link (to loop)"},
         {"loop: a symbolic link that leads round in a circle (to loop)"}},
        {"a named pipe",
         [&] { ASSERT_EQ(::mkfifo((src / "bin/fifo").c_str(), 0644), 0); },
         {"bin/fifo: a named pipe"},
         {"bin/fifo: a named pipe"}},
        {"a link to a named pipe",
         [&] {
             ASSERT_EQ(::mkfifo((src / "fifo").c_str(), 0644), 0);
             fs::create_symlink("../fifo", src / "bin/to-fifo");
         },
         {"bin/to-fifo: a symbolic link (to ../fifo)", "fifo: a named pipe"},
         {"bin/to-fifo: a symbolic link to a named pipe (to ../fifo)", "fifo: a named pipe"}},
        {"a socket", [&] { make_socket(src / "sock"); }, {"sock: a socket"}, {"sock: a socket"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is rebuilt from scratch, so the links, pipes and sockets of the previous case
        // are gone.
        fs::remove_all(src);
        SetUp();
        c.make();
        // How links are packed is told when a link was refused for being one.
        const bool hint = std::any_of(c.refused.begin(), c.refused.end(), [](const auto& item) {
            return item.find("a symbolic link") != std::string::npos;
        });
        // Control characters in a name appear escaped in the expected messages (a newline as \n,
        // ESC as \x1b), while the gathered payload name keeps the raw bytes.
        EXPECT_THROW_THAT(
            gather_sources(src, LinkPolicy::Refuse), brix::UserError,
            [&](const brix::UserError& e) { EXPECT_EQ(e.message(), refusal(c.refused, hint)); });
        if (!c.refused_when_followed.empty()) {
            EXPECT_THROW_THAT(gather_sources(src, LinkPolicy::FollowInside), brix::UserError,
                              [&](const brix::UserError& e) {
                                  EXPECT_EQ(e.message(), refusal(c.refused_when_followed, false));
                              });
            // When following still refuses, there is no gathered list to check.
            continue;
        }
        std::vector<std::string> expected = PLAIN;
        expected.insert(expected.end(), c.packed_when_followed.begin(),
                        c.packed_when_followed.end());
        // Plain and followed entries are merged and sorted to match the order gather_sources
        // returns.
        std::sort(expected.begin(), expected.end());
        EXPECT_THAT(gathered(LinkPolicy::FollowInside), ElementsAreArray(expected));
    }
    fs::remove_all(src);
    SetUp();
    // The plain tree gathers without error even when links are refused.
    EXPECT_THAT(gathered(LinkPolicy::Refuse), ElementsAreArray(PLAIN));
}

// Folders that cannot be read are user errors with the system's reason.
TEST_F(SourceTreeTest, UnreadableFoldersAreUserErrorsWithTheReason) {
    // Others get read and search access on tmp and src, so the unprivileged child can reach the
    // one folder that each case locks.
    fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    fs::permissions(src, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    struct Case {
        fs::path locked;
        std::string message;
    };
    // A locked subfolder and the locked source directory itself are reported in different words.
    const Case cases[] = {
        {src / "share", "Cannot read " + (src / "share").string() + ": Permission denied"},
        {src, "Cannot read the source directory " + src.string() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fs::permissions(c.locked, fs::perms::none);
        // Permissions do not bind root: the child gives up its privileges first.
        const int status = valdex::testing::run_in_child([&] {
            // The return codes mean the same as in the repack test of the packer: 3 no privilege
            // drop, 1 no error, 2 wrong error.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
            try {
                gather_sources(src, LinkPolicy::Refuse);
                return 1;
            } catch (const brix::UserError& e) {
                // The error must carry no chained cause: the system's reason lives in the message
                // alone.
                return e.message() == c.message && !e.cause() ? 0 : 2;
            }
        });
        EXPECT_EQ(status, 0);
        // Access is restored so that the next case can read share and the temporary directory can
        // be removed.
        fs::permissions(c.locked,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
}

}  // namespace
}  // namespace valdex::pack
