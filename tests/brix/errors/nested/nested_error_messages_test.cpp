/*
 * Checks how nested_error_messages flattens an exception_ptr into a List of message strings and
 * nested Lists. A cause chain stays flat, and so does a group of one member. A group of two or
 * more puts each member's chain in a List of its own, and a group's own cause follows its members.
 * A wrapped error adds its fixed message and then continues with the wrapped exception's chain.
 * Comparing repr strings compares the nesting as well as the text.
 */
#include "brix/errors/nested/nested_error_messages.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"

namespace brix {
namespace {

// Takes the error by value and moves it into the exception_ptr.
template <typename E>
std::exception_ptr ptr(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(NestedErrorMessages, ChainsGroupsAndWrappedErrors) {
    const struct {
        const char* name;
        std::exception_ptr error;
        List messages;
    } cases[] = {
        {"single error", ptr(std::runtime_error("m")), {"m"}},
        {"cause chain", ptr(UserError("a", ptr(UserValueError("b")))), {"a", "b"}},
        {"group of one continues flat",
         ptr(UserErrorGroup("g", {ptr(UserError("x"))})),
         {"g", "x"}},
        {"group of two nests each member",
         ptr(UserErrorGroup("g", {ptr(UserError("x")), ptr(UserError("y", ptr(UserError("z"))))})),
         {"g", List{"x"}, List{"y", "z"}}},
        {"group in a group",
         ptr(UserErrorGroup("g",
                            {ptr(UserErrorGroup("h", {ptr(UserError("a")), ptr(UserError("b"))})),
                             ptr(UserError("y"))})),
         {"g", List{"h", List{"a"}, List{"b"}}, List{"y"}}},
        {"group with a cause",
         ptr(UserErrorGroup("g", {ptr(UserError("x"))}, ptr(UserError("c")))),
         {"g", "x", "c"}},
        {"wrapped error",
         ptr(WrappedAsUserError(ptr(std::runtime_error("m")))),
         {"Exception wrapped as user error", "m"}},
        {"wrapped error with a cause of its own: the walk goes on after it",
         ptr(UserError("outer", ptr(WrappedAsUserError(ptr(UserError("p", ptr(UserError("q")))))))),
         {"outer", "Exception wrapped as user error", "p", "q"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(nested_error_messages(c.error)).repr(), Value(c.messages).repr()) << c.name;
}

TEST(NestedErrorMessages, MarkupRemovedUnlessKept) {
    // The message mixes markup tags with a backslash-escaped bracket, so stripping must remove the
    // tags but keep the escaped bracket as the literal "[b]".
    const auto error =
        ptr(UserErrorGroup("[bold]g[/] \\[b]", {ptr(UserError("[b green]test_value[/]"))}));
    EXPECT_EQ(Value(nested_error_messages(error)).repr(),
              Value(List{"g [b]", "test_value"}).repr());
    // Passing true keeps the markup and the escape exactly as written.
    EXPECT_EQ(Value(nested_error_messages(error, true)).repr(),
              Value(List{"[bold]g[/] \\[b]", "[b green]test_value[/]"}).repr());
    // The wrapper's own text is fixed and never read as markup.
    const auto wrapped = ptr(WrappedAsUserError(ptr(UserError("[i]w[/]"))));
    // Markup in the wrapped error is still removed, while the wrapper adds its own fixed message
    // unchanged.
    EXPECT_EQ(Value(nested_error_messages(wrapped)).repr(),
              Value(List{"Exception wrapped as user error", "w"}).repr());
}

}  // namespace
}  // namespace brix
