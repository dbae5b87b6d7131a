// Stop signals on POSIX systems (Windows: interrupt_win_test.cpp).
#include "brix/errors/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "brix/errors/error.h"

namespace brix {
namespace {

class InterruptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        install_interrupt_handler();
        reset_interrupt_for_tests();
    }
    void TearDown() override { reset_interrupt_for_tests(); }
};

// Ctrl+C, a termination request and a closed terminal all end the run
// through the flag, so that every scope unwinds.
TEST_F(InterruptTest, StopSignalsSetTheFlag) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        reset_interrupt_for_tests();
        EXPECT_NO_THROW(check_interrupt());
        std::raise(sig);
        EXPECT_TRUE(interrupt_requested());
        EXPECT_THROW(check_interrupt(), UserBreak);
    }
}

// A closed pipe and a file size limit make the write fail with an error
// instead of killing the process; neither is a request to stop.
TEST_F(InterruptTest, BrokenPipeAndFileSizeLimitAreIgnored) {
    for (const int sig : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(sig);
        std::raise(sig);  // the process would end here
        EXPECT_FALSE(interrupt_requested());
    }
}

// Worker threads poll the flag that the handler sets on another thread;
// ThreadSanitizer reports a data race unless the flag is atomic.
TEST_F(InterruptTest, FlagSetByTheHandlerIsSeenByAnotherThread) {
    std::thread watcher([] {
        while (!interrupt_requested()) std::this_thread::yield();
    });
    std::raise(SIGINT);
    watcher.join();
    EXPECT_THROW(check_interrupt(), UserBreak);
}

}  // namespace
}  // namespace brix
