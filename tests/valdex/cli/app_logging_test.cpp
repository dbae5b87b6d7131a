/*
 * Checks logger naming: the base logger is valdex, and get_logger keys on the last dotted
 * component, so different module paths share one logger.
 */
#include "valdex/cli/app_logging.h"

#include <gtest/gtest.h>

namespace valdex {
namespace {

TEST(AppLoggingTest, ModuleLoggersAreNamedByTheLastComponent) {
    EXPECT_EQ(base_logger().name(), "valdex");
    EXPECT_EQ(get_logger("extract").name(), "valdex.extract");
    EXPECT_EQ(&get_logger("x.y.extract").logger(), &get_logger("extract").logger());
}

}  // namespace
}  // namespace valdex
