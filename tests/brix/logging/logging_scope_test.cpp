/*
 * Tests the Level counter and the LoggingScope depth counters. A Level starts unset: reading it or
 * adding to it makes it used, and set() works only before any use. Each LoggingScope keeps one
 * depth per thread, shared by all scopes with the same record field. scope() returns a guard that
 * enters on creation and leaves on destruction, also when an exception passes. When its logger
 * allows DEBUG, a scope logs entry and exit messages.
 */
#include "brix/logging/logging_scope.h"

#include <gtest/gtest.h>

#include <thread>

#include "brix/errors/error.h"
#include "brix/logging/adapter.h"
#include "capture.h"

namespace brix::logging {
namespace {

using testing::LoggingTest;

// Notes this thread's logging_scope depth with each message.
class DepthHandler : public Handler {
  public:
    // Each message emitted, paired with the depth of the emitting thread at that moment.
    std::vector<std::pair<std::string, int>> seen;

  protected:
    void emit(LogRecord& record) override {
        seen.emplace_back(record.get_message(), logging_scope());
    }
};

TEST(Level, StartsUnsetAndRefusesMisuse) {
    Level counter;
    EXPECT_FALSE(counter.is_set());
    // An unused counter cannot go below zero, so subtracting throws; adding 2 starts it at 2.
    EXPECT_THROW(counter -= 1, brix::AssertionError);
    counter += 2;
    EXPECT_EQ(counter.value(), 2);
    // The counter is in use after += 2, so set() throws.
    EXPECT_THROW(counter.set(5), brix::AssertionError);

    Level read_first;
    // Reading an unset counter gives 0 and counts as use.
    EXPECT_EQ(read_first.value(), 0);
    EXPECT_THROW(read_first.set(1), brix::AssertionError) << "reading initialises the counter";

    Level fresh;
    fresh.set(3);
    EXPECT_EQ(fresh.value(), 3);
}

TEST_F(LoggingTest, ScopeCountersArePerThread) {
    auto outer = logging_scope.scope();
    auto inner = logging_scope.scope();
    EXPECT_EQ(logging_scope(), 2);
    int elsewhere = -1;
    // A new thread starts with its own counter at 0.
    std::thread([&] { elsewhere = logging_scope(); }).join();
    EXPECT_EQ(elsewhere, 0);
    // Scopes with the same record field share the counter.
    LoggingScope same_field("indent", "other");
    EXPECT_EQ(same_field(), 2);
    LoggingScope other_field("depth", "other");
    // "depth" names another field, so this scope has its own counter at 0.
    EXPECT_EQ(other_field(), 0);
}

TEST_F(LoggingTest, ScopeIsLeftWhenAnErrorPasses) {
    const int before = logging_scope();
    try {
        auto in_scope = logging_scope.scope();
        EXPECT_EQ(logging_scope(), before + 1);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(logging_scope(), before);
    // An unmatched leave() throws.
    EXPECT_THROW(logging_scope.leave(), brix::AssertionError);
}

TEST_F(LoggingTest, EntryAndExitMessagesShowAtTheEnclosingDepth) {
    auto depth = std::make_shared<DepthHandler>();
    root_logger().add_handler(depth);
    plain_logger("Brix.Logging.LoggingScope").set_level(DEBUG);
    LoggingScope scope("ls_field", "work");
    // The entry message names the file and the line of scope.scope(), two lines below.
    const int line = __LINE__ + 2;
    {
        auto in_scope = scope.scope();
        get_logger("ls").warning("inside");
    }
    // Three messages: the entry, "inside" and the exit.
    ASSERT_EQ(depth->seen.size(), 3u);
    EXPECT_EQ(depth->seen[0].first,
              std::string("entered work at ") + __FILE__ + ": " + std::to_string(line));
    EXPECT_EQ(depth->seen[2].first, "left work");
    // Leaving the block destroyed the guard, so the depth is back to 0.
    EXPECT_EQ(scope(), 0);

    // Hidden at the default CRITICAL for that logger.
    plain_logger("Brix.Logging.LoggingScope").set_level(CRITICAL);
    { auto in_scope = scope.scope(); }
    // With the scope logger at CRITICAL, entering and leaving add no messages.
    EXPECT_EQ(depth->seen.size(), 3u);
}

TEST_F(LoggingTest, SettingTheCounterIsAllowedOnlyBeforeFirstUse) {
    std::thread([] {
        // A fresh thread may set its counter once before using it; the set counts as use.
        logging_scope(3);
        EXPECT_EQ(logging_scope(), 3);
        EXPECT_THROW(logging_scope(4), brix::AssertionError);
    }).join();
    std::thread([] {
        // Reading first also counts as use, so a later set throws.
        EXPECT_EQ(logging_scope(), 0);
        EXPECT_THROW(logging_scope(1), brix::AssertionError);
    }).join();
}

}  // namespace
}  // namespace brix::logging
