// The console modes against a real Windows console. Test programs usually
// run with their streams on pipes, so the fixture gives the process a
// console of its own; what happens at a process's exit is seen through a
// child process that shares the console.
//
// Our header comes first: windows.h defines the console constants as macros,
// which would otherwise rewrite the declarations of the same names.
#include "brix/term/console.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace brix::term {
namespace {

// windows.h's macro of the same name is a plain int.
constexpr std::uint32_t VT_PROCESSING = 0x0004;

// Set in a child process: the test body it runs instead of the tests.
constexpr const char* CHILD_VARIABLE = "VALDEX_CONSOLE_TEST_CHILD";

class WindowsConsole : public testing::Test {
  protected:
    void SetUp() override {
        saved_out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
        saved_err_ = ::GetStdHandle(STD_ERROR_HANDLE);
        if (::GetConsoleWindow() == nullptr && ::GetConsoleOutputCP() == 0) {
            // wine run without a display has no console host to give one.
            if (!::AllocConsole()) GTEST_SKIP() << "no console can be made: " << ::GetLastError();
            allocated_ = true;
        }
    }
    void TearDown() override {
        if (allocated_) ::FreeConsole();
        ::SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
        ::SetStdHandle(STD_ERROR_HANDLE, saved_err_);
    }

    // Runs this test program again with CHILD_VARIABLE set to `what`, on
    // this console; its exit status.
    static DWORD run_child(const char* what) {
        wchar_t program[MAX_PATH];
        ::GetModuleFileNameW(nullptr, program, MAX_PATH);
        ::SetEnvironmentVariableA(CHILD_VARIABLE, what);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::wstring command = L"\"" + std::wstring(program) + L"\"";
        const BOOL started = ::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0,
                                              nullptr, nullptr, &startup, &process);
        ::SetEnvironmentVariableA(CHILD_VARIABLE, nullptr);
        if (!started) return 1000;
        ::WaitForSingleObject(process.hProcess, 60'000);
        DWORD status = 1001;
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return status;
    }

    HANDLE saved_out_ = nullptr;
    HANDLE saved_err_ = nullptr;
    bool allocated_ = false;
};

TEST_F(WindowsConsole, ModesAreReadAndSetThroughTheConsoleDevice) {
    const std::uint32_t before = get_console_mode("stdout");
    set_console_mode("stdout", before | VT_PROCESSING);
    EXPECT_EQ(get_console_mode("stdout") & VT_PROCESSING, VT_PROCESSING);
    // Standard error writes to the same device.
    EXPECT_EQ(get_console_mode("stderr"), get_console_mode("stdout"));
    set_console_mode("stdout", before & ~VT_PROCESSING);
    EXPECT_EQ(get_console_mode("stdout") & VT_PROCESSING, 0u);
    set_console_mode("stdout", before);
}

TEST_F(WindowsConsole, AnUpdateIsUndoneWhenTheProcessExits) {
    const std::uint32_t before = get_console_mode("stdout") & ~VT_PROCESSING;
    set_console_mode("stdout", before);
    EXPECT_EQ(run_child("update"), 0u);
    EXPECT_EQ(get_console_mode("stdout"), before);
}

TEST_F(WindowsConsole, InitSwitchesToUtf8AndSetsTheCodePageBackAtExit) {
    ASSERT_TRUE(::SetConsoleOutputCP(850));
    EXPECT_EQ(run_child("init"), 0u);
    EXPECT_EQ(::GetConsoleOutputCP(), 850u);
}

TEST_F(WindowsConsole, NulIsNoTerminal) {
    const int saved = ::_dup(2);
    const int nul = ::_open("NUL", _O_WRONLY);
    ASSERT_GE(nul, 0);
    ::_dup2(nul, 2);
    const bool terminal = is_terminal("stderr");
    ::_dup2(saved, 2);
    ::_close(nul);
    ::_close(saved);
    EXPECT_FALSE(terminal);
}

// The child's side of the tests above: it exits with 0 when what it saw
// while running was right; the parent checks what is left after it.
int child_main(const std::string& what) {
    const bool utf8_before = ::GetConsoleOutputCP() == CP_UTF8;
    if (what == "update") {
        update_console_mode("stdout", VT_PROCESSING, VT_PROCESSING);
        return get_console_mode("stdout") & VT_PROCESSING ? 0 : 2;
    }
    if (what == "init") {
        // The streams of a child on a console are the console.
        if (!is_terminal("stdout")) return 3;
        init();
        return !utf8_before && ::GetConsoleOutputCP() == CP_UTF8 ? 0 : 4;
    }
    return 5;
}

}  // namespace
}  // namespace brix::term

// A child process started by the tests runs one body and exits; otherwise the
// tests run as usual.
int main(int argc, char** argv) {
    if (const char* what = std::getenv(brix::term::CHILD_VARIABLE))
        return brix::term::child_main(what);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
