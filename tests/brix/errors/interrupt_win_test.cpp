// Ctrl+C on the Windows console reaches the flag that loops check.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "brix/errors/error.h"
#include "brix/errors/interrupt.h"

namespace brix {
namespace {

TEST(WindowsInterrupt, CtrlCOnTheConsoleRaisesTheFlag) {
    // Test programs usually run without a console; Ctrl+C needs one.
    const bool allocated = ::GetConsoleWindow() == nullptr && ::AllocConsole();
    // wine run without a display has no console host to give one.
    if (!allocated && ::GetConsoleWindow() == nullptr)
        GTEST_SKIP() << "no console can be made: " << ::GetLastError();
    reset_interrupt_for_tests();
    install_interrupt_handler();
    install_interrupt_handler();  // a second call adds no second handler
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    // The console calls the handler on a thread of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!interrupt_requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(interrupt_requested());
    EXPECT_THROW(check_interrupt(), UserBreak);
    reset_interrupt_for_tests();
    EXPECT_NO_THROW(check_interrupt());
    if (allocated) ::FreeConsole();
}

}  // namespace
}  // namespace brix
