/*
 * Tests the logger tree behind plain_logger's dotted names. A logger takes its effective level
 * from the nearest ancestor that has one, and a logger created later in the middle becomes the new
 * parent. Records climb to ancestor handlers until a logger with propagate off, and handler levels
 * and disabled loggers stop them. Records with no handler anywhere go to a last resort, from
 * WARNING up. The tests also cover level names in both directions, check_level, and the rule that
 * extra fields may not replace standard fields.
 */
#include "brix/logging/logger.h"

#include <gtest/gtest.h>

#include "brix/errors/error.h"
#include "capture.h"

namespace brix::logging {
namespace {

using testing::CaptureHandler;
using testing::LoggingTest;

TEST_F(LoggingTest, EffectiveLevelComesFromNearestAncestorWithALevel) {
    Logger& top = plain_logger("lt1");
    Logger& leaf = plain_logger("lt1.a.b");
    root_logger().set_level(ERROR);
    // Neither lt1.a.b nor lt1 has a level yet, so the root's ERROR applies.
    EXPECT_EQ(leaf.effective_level(), ERROR);
    top.set_level(INFO);
    EXPECT_EQ(leaf.effective_level(), INFO);
    EXPECT_TRUE(leaf.is_enabled_for(INFO));
    EXPECT_FALSE(leaf.is_enabled_for(DEBUG));
    // A logger made later in between takes over as parent of the leaf.
    Logger& middle = plain_logger("lt1.a");
    EXPECT_EQ(leaf.parent(), &middle);
    EXPECT_EQ(middle.parent(), &top);
    middle.set_level(DEBUG);
    EXPECT_TRUE(leaf.is_enabled_for(DEBUG));
}

TEST_F(LoggingTest, RecordsPropagateToAncestorHandlersUntilPropagateIsOff) {
    auto at_root = capture_root();
    auto at_top = std::make_shared<CaptureHandler>();
    plain_logger("lt2").add_handler(at_top);
    // The child has no handler of its own; the record reaches both lt2's handler and the root's.
    plain_logger("lt2.child").log(WARNING, "one");
    EXPECT_EQ(at_top->lines.size(), 1u);
    EXPECT_EQ(at_root->lines.size(), 1u);

    plain_logger("lt2").set_propagate(false);
    // With propagate off at lt2, its own handler still gets the record but the root's does not.
    plain_logger("lt2.child").log(WARNING, "two");
    EXPECT_EQ(at_top->lines.size(), 2u);
    EXPECT_EQ(at_root->lines.size(), 1u);
}

TEST_F(LoggingTest, HandlerLevelAndDisabledLoggerStopRecords) {
    auto capture = capture_root();
    capture->set_level(WARNING);
    // INFO is below the handler's WARNING; after set_disabled even CRITICAL is dropped.
    plain_logger("lt3").log(INFO, "below the handler");
    plain_logger("lt3").log(ERROR, "above");
    plain_logger("lt3").set_disabled(true);
    plain_logger("lt3").log(CRITICAL, "disabled");
    ASSERT_EQ(capture->lines.size(), 1u);
    EXPECT_EQ(capture->lines[0], "above");
}

TEST_F(LoggingTest, RecordsWithoutAnyHandlerGoToTheLastResortFromWarningOn) {
    plain_logger("lt4").log(INFO, "not shown");
    // No handler exists anywhere, so the last resort writes the bare message and a newline to the
    // errors stream, and only from WARNING up.
    plain_logger("lt4").log(WARNING, "shown %d", {brix::Value(3)});
    EXPECT_EQ(errors.str(), "shown 3\n");
}

TEST_F(LoggingTest, LevelNamesBothWaysAndCustomLevels) {
    EXPECT_EQ(level_name(WARNING), "WARNING");
    EXPECT_EQ(level_number("CRITICAL"), CRITICAL);
    // A number with no name reads as "Level 25", and an unknown name has no number.
    EXPECT_EQ(level_name(25), "Level 25");
    EXPECT_EQ(level_number("NOTICE"), std::nullopt);
    add_level_name(25, "NOTICE");
    EXPECT_EQ(level_name(25), "NOTICE");
    EXPECT_EQ(level_number("NOTICE"), 25);

    auto capture = capture_root(WARNING);
    // The root level is WARNING, so level 25 is dropped; after the root is set to INFO it passes
    // and carries the added name.
    plain_logger("lt5").log(25, "custom");
    EXPECT_TRUE(capture->records.empty());
    root_logger().set_level(INFO);
    plain_logger("lt5").log(25, "custom");
    ASSERT_EQ(capture->records.size(), 1u);
    EXPECT_EQ(capture->records[0].levelname, "NOTICE");
}

TEST_F(LoggingTest, CheckLevelAcceptsNumbersAndKnownNames) {
    EXPECT_EQ(check_level(brix::Value("DEBUG")), DEBUG);
    EXPECT_EQ(check_level(brix::Value(15)), 15);
    EXPECT_THROW(
        {
            try {
                check_level(brix::Value("LOUD"));
            } catch (const brix::Error& e) {
                // The message text is checked, then rethrown so EXPECT_THROW still sees the error.
                EXPECT_STREQ(e.what(), "Unknown level: 'LOUD'");
                throw;
            }
        },
        brix::Error);
    // An empty Value is neither a number nor a level name.
    EXPECT_THROW(check_level(brix::Value()), brix::Error);
}

TEST_F(LoggingTest, ExtraFieldsMayNotReplaceStandardOnes) {
    auto capture = capture_root();
    plain_logger("lt6").log(INFO, "x", {}, LogOptions{.extra = {{"user", "ann"}}});
    ASSERT_EQ(capture->records.size(), 1u);
    EXPECT_EQ(capture->records[0].field("user"), brix::Value("ann"));
    // "name" is a standard field, so an extra with that key throws instead of replacing it.
    EXPECT_THROW(plain_logger("lt6").log(INFO, "x", {}, LogOptions{.extra = {{"name", "n"}}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace brix::logging
