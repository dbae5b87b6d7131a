// The platform layer on Windows: UTF-16 names, paths past 260 characters,
// the system's error texts, and a target that another program holds open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brix/os/directory.h"
#include "brix/os/file.h"
#include "brix/os/file_trust.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/replacement_file.h"
#include "brix/os/utf8_path.h"
#include "brix/os/wide_text_win.h"
#include "support/expect_throw.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace brix::os {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using valdex::testing::TempDir;

std::string read_all(const fs::path& path) {
    File in = File::open_read(path);
    std::string text(file_status(path).size, '\0');
    EXPECT_EQ(in.read(text.data(), text.size()), text.size());
    return text;
}

void write_all(const fs::path& path, const std::string& text) {
    File out = File::create(path);
    out.write(text.data(), text.size());
    out.close();
}

TEST(WindowsFileTest, Utf16NamesAndPathsPastTheOldLimit) {
    TempDir tmp;
    // Well past MAX_PATH (260), in components that need UTF-16 (Greek, CJK,
    // a character outside the basic plane).
    fs::path dir = tmp.path();
    std::string utf8_dir = path_utf8(dir);
    const Directory top = Directory::open(dir);
    Directory current = top.duplicate();
    for (int i = 0; i < 6; ++i) {
        const std::string name =
            "καλημέρα-目录-\xF0\x9F\x93\xA6-" + std::string(40, 'd') + std::to_string(i);
        EXPECT_TRUE(current.make_directory(name));
        current = current.open_directory(name);
        dir /= utf8_path(name);
    }
    ASSERT_GT(dir.native().size(), 300u);
    const fs::path file = dir / utf8_path("café.txt");
    const FileTime time{1'688'214'896, 123'456'700};  // 2023-07-01, in 100 ns steps
    {
        File out = File::create(file, File::Create::New);
        out.write("été", std::string_view("été").size());
        out.set_modification_time(time);
        out.close();
    }
    EXPECT_EQ(read_all(file), "été");
    const FileStatus status = file_status(file);
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.modified, time);
    EXPECT_FALSE(status.executable);
    EXPECT_THAT(current.list(), ::testing::ElementsAre("café.txt"));

    ReplacementFile replacement(file);
    replacement.write("new", 3);
    replacement.commit(FileTime{0, 0});
    EXPECT_EQ(read_all(file), "new");
    EXPECT_EQ(file_status(file).modified, (FileTime{0, 0}));
}

TEST(WindowsFileTest, ErrorsCarryTheSystemsTextAndThePath) {
    TempDir tmp;
    const fs::path missing = tmp / "missing.txt";
    EXPECT_THROW_THAT(File::open_read(missing), OsError, [&](const OsError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot open file '"));
        EXPECT_THAT(e.what(), HasSubstr("missing.txt'"));
        EXPECT_EQ(e.code().value(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(e.path1(), missing);
        EXPECT_FALSE(e.reason().empty());
        EXPECT_THAT(e.reason(), Not(HasSubstr("\n")));
    });
}

// A program being updated holds its file open without delete sharing: the
// rename over it fails, the error names the target, the target keeps its
// content and no temporary file is left.
TEST(WindowsFileTest, TargetInUseIsReportedByNameAndLeftAlone) {
    TempDir tmp;
    const fs::path target = tmp / "tool.exe";
    write_all(target, "old");
    const HANDLE held = CreateFileW(long_path(target).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW_THAT(
        {
            ReplacementFile replacement(target);
            replacement.write("new", 3);
            replacement.commit();
        },
        OsError,
        [&](const OsError& e) {
            EXPECT_EQ(e.path1(), target);
            EXPECT_THAT(e.what(), HasSubstr("tool.exe"));
        });
    CloseHandle(held);
    EXPECT_EQ(read_all(target), "old");
    EXPECT_THAT(Directory::open(tmp.path()).list(), ::testing::ElementsAre("tool.exe"));
}

// A file the test just made, in a folder it just made, is the user's own;
// one that is not there cannot be judged.
TEST(WindowsFileTrustTest, TheUsersOwnFileIsTrusted) {
    TempDir tmp;
    write_all(tmp / "settings.yaml", "a: 1\n");
    EXPECT_EQ(reason_to_distrust(tmp / "settings.yaml"), std::nullopt);
    EXPECT_THROW_THAT(reason_to_distrust(tmp / "missing.yaml"), OsError, HasSubstr("missing.yaml"));
}

TEST(WindowsProcessTest, ExecutablePathIsThisTestProgram) {
    const fs::path exe = executable_path();
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_EQ(exe.filename(), "test_brix_os.exe");
    EXPECT_EQ(process_id(), static_cast<long>(GetCurrentProcessId()));
}

}  // namespace
}  // namespace brix::os
