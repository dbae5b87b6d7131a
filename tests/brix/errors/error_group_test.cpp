/*
 * Checks the rules a UserErrorGroup constructor enforces: an empty member list throws ValueError,
 * and a null member throws TypeError naming its 1-based position, so the second element is "member
 * 2".
 */
#include <gtest/gtest.h>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "support/expect_throw.h"

namespace brix {
namespace {

TEST(ErrorGroupTest, AGroupHoldsAtLeastOneError) {
    EXPECT_THROW_THAT(UserErrorGroup("g", {}), ValueError,
                      "the error group 'g' must hold at least one error");
    EXPECT_THROW_THAT(UserErrorGroup("g", {std::make_exception_ptr(UserError("x")), nullptr}),
                      TypeError, "member 2 of the error group 'g' is no error");
    const UserErrorGroup group("g", {std::make_exception_ptr(UserError("x"))});
    EXPECT_EQ(group.members().size(), 1u);
}

}  // namespace
}  // namespace brix
