/*
 * Checks that ConfidentialFormat yields its text with confidential arguments either masked or
 * revealed, and that its Value form stays hidden until it is revealed. Also checks that log
 * messages show secret arguments only in masked form.
 */
#include "brix/app/confidential.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/logging/adapter.h"
#include "brix/logging/capture.h"
#include "brix/text/markup_format.h"
#include "brix/value/hide_confidential.h"

namespace brix::app {
namespace {

using ::testing::ElementsAre;

TEST(ConfidentialFormatTest, HiddenAndRealForms) {
    // Positional and named arguments both take format specs: "{0:>5}" pads "ann" right-aligned to
    // five places, and "{n:03d}" makes 7 into "007".
    const ConfidentialFormat login("login {0} with {password} ({0:>5}|{n:03d})", {Value("ann")},
                                   {{"password", Value::confidential("hunter2")}, {"n", 7}});
    EXPECT_EQ(login.reveal(), "login ann with hunter2 (  ann|007)");
    EXPECT_EQ(login.hide(), "login ann with ******** (  ann|007)");
    EXPECT_EQ(login.str(), login.hide());
    EXPECT_EQ(login.repr(), "'login ann with ******** (  ann|007)'");

    const Value as_value = login;
    EXPECT_EQ(as_value.str(), "login ann with ******** (  ann|007)");
    EXPECT_EQ(as_value.revealed(), Value("login ann with hunter2 (  ann|007)"));
    EXPECT_EQ(brix::hide_confidential(List{as_value}),
              Value(List{"login ann with ******** (  ann|007)"}));

    // Doubled braces give one literal brace.
    EXPECT_EQ(ConfidentialFormat("{{literal}} {}", {Value::confidential("x")}).hide(),
              "{literal} ********");
    // Two fields with only one argument is a FormatError.
    EXPECT_THROW(ConfidentialFormat("{} {}", {1}).hide(), brix::text::FormatError);
}

class ConfidentialLogTest : public brix::logging::testing::LoggingTest {};

TEST_F(ConfidentialLogTest, NoLogArgumentShowsASecret) {
    auto capture = capture_root();
    const auto log = brix::logging::get_logger("test");
    const Value secret = Value::confidential("hunter2");
    const Value secret_map =
        Value::confidential(Map{{"token", "t0k"}}, brix::Confidential::Kind::Mapping);
    // "%s" gives the mask and "%r" the masked repr, a secret mapping shows as "{********}", and
    // secrets inside lists, maps or a ConfidentialFormat stay masked as well.
    log.info("%s %r", secret, secret);
    log.info("%s", secret_map);
    log.info("%s", List{"user", secret, Map{{"db", secret_map}}});
    log.info("%s", ConfidentialFormat("pw={}", {secret}));
    EXPECT_THAT(
        capture->lines,
        ElementsAre("******** ConfidentialStr('********')", "{********}",
                    "['user', ConfidentialStr('********'), {'db': {********}}]", "pw=********"));
}

}  // namespace
}  // namespace brix::app
