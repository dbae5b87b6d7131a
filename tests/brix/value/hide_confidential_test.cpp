/*
 * Tests hide_confidential, which returns a copy of a Value where each confidential part is
 * replaced by a masked form chosen by its kind, walking into maps and lists, keeping map entries
 * apart when masked keys collide and leaving the input unchanged.
 */
#include "brix/value/hide_confidential.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/print_value.h"

namespace brix {
namespace {

// Wraps a value as confidential, as text unless a kind is given.
Value secret(Value inner, Confidential::Kind kind = Confidential::Kind::Text) {
    return Value::confidential(std::move(inner), kind);
}

TEST(HideConfidential, EachKindHasItsHiddenForm) {
    struct Case {
        Value given;
        Value hidden;
    };
    // Text masks to a string of asterisks, Path to a path of them so the type is kept, Mapping to
    // the mask in braces as a string, and a value from confidential_shown_as to the form it was
    // given.
    const Case cases[] = {
        {secret("hunter2"), Value("********")},
        {secret(std::filesystem::path("/k"), Confidential::Kind::Path),
         Value(std::filesystem::path("********"))},
        {secret(Map{{"token", "t"}}, Confidential::Kind::Mapping), Value("{********}")},
        {Value::confidential_shown_as("login ann:pw", "login ann:********"),
         Value("login ann:********")},
        // Everything that is not secret comes back unchanged.
        {Value(5), Value(5)},
        {Value(), Value()},
        {Value(true), Value(true)},
        {Value("plain"), Value("plain")},
        {Value(std::filesystem::path("/p")), Value(std::filesystem::path("/p"))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hide_confidential(c.given), c.hidden) << c.given.repr();
    }
}

TEST(HideConfidential, NestedContainersAreRebuiltAndTheInputIsKept) {
    const Value given = Map{
        {"user", "ann"},
        {"password", secret("hunter2")},
        {"servers",
         List{"a", secret("b"), Map{{"db", secret(Map{{"k", 1}}, Confidential::Kind::Mapping)}}}},
    };
    const Value before = given;
    const Value expected = Map{
        {"user", "ann"},
        {"password", "********"},
        {"servers", List{"a", "********", Map{{"db", "{********}"}}}},
    };
    EXPECT_EQ(hide_confidential(given), expected);
    EXPECT_EQ(given, before);
    // The original still holds the secret, readable through revealed().
    EXPECT_EQ(given.as_map().at("password").revealed().str(), "hunter2");
}

// Masked keys would be equal to each other and to the plain "********"; each colliding one gets a
// number in parentheses, starting at 2 and counting up over the secret keys in order, while secret
// values such as pw are masked as usual.
TEST(HideConfidential, SecretKeysAreMaskedWithoutLosingAnEntry) {
    const Value given = Map{
        {secret("alice"), 1},
        {"********", 2},  // a plain key that reads like a mask
        {secret("bob"), secret("pw")},
        {"plain", 3},
    };
    // Plain keys stay as they are, so the first secret key takes a number too.
    const Value expected = Map{
        {"******** (2)", 1},
        {"********", 2},
        {"******** (3)", "********"},
        {"plain", 3},
    };
    EXPECT_EQ(hide_confidential(given), expected);
}

}  // namespace
}  // namespace brix
