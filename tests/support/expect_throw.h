// EXPECT_THROW_THAT: a call that must fail with a given exception, and the
// checks of that exception, in one statement instead of a hand-written
// try / ADD_FAILURE / catch block.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>

// Expects `statement` to throw `Exception` (or a type derived from it) and
// checks what it threw with the last argument:
// - a text or a gMock string matcher (HasSubstr(...), StartsWith(...)) is
//   matched against what();
// - a callable taking `const Exception&` is called with the exception, for
//   checks of more than its text (message(), cause(), ...).
// Nothing thrown, another type thrown, or a text that does not match fails
// the test at the caller's line; more can be streamed into that failure:
//   EXPECT_THROW_THAT(parse(text), ParseError, HasSubstr("line 2")) << text;
// (The switch keeps an `else` after the macro from binding to its `if`, as in
// GoogleTest's own macros.)
#define EXPECT_THROW_THAT(statement, Exception, ...)                                       \
    switch (0)                                                                             \
    case 0:                                                                                \
    default:                                                                               \
        if (const ::testing::AssertionResult valdex_thrown_ =                              \
                ::valdex::testing::check_thrown<Exception>([&] { statement; }, #statement, \
                                                           #Exception, __VA_ARGS__))       \
            ;                                                                              \
        else                                                                               \
            GTEST_NONFATAL_FAILURE_(valdex_thrown_.failure_message())

namespace valdex::testing {

// The work of EXPECT_THROW_THAT: runs `statement` and checks the exception.
template <class Exception, class Check>
::testing::AssertionResult check_thrown(const std::function<void()>& statement,
                                        const char* statement_text, const char* exception_name,
                                        const Check& check) {
    const auto failure = [&](const std::string& wanted, const std::string& actual) {
        return ::testing::AssertionFailure()
               << "Expected: " << statement_text << " throws " << exception_name << wanted
               << "\n  Actual: " << actual;
    };
    try {
        statement();
    } catch (const Exception& e) {
        if constexpr (std::is_invocable_v<const Check&, const Exception&>) {
            check(e);
            return ::testing::AssertionSuccess();
        } else {
            const auto matcher = ::testing::SafeMatcherCast<const std::string&>(check);
            const std::string text = e.what();
            ::testing::StringMatchResultListener why;
            if (matcher.MatchAndExplain(text, &why)) return ::testing::AssertionSuccess();
            std::ostringstream wanted;
            matcher.DescribeTo(&wanted);
            return failure(" whose message " + wanted.str(),
                           "its message is " + ::testing::PrintToString(text) +
                               (why.str().empty() ? "" : ", " + why.str()));
        }
    } catch (const std::exception& e) {
        return failure("", "it throws another type: " + ::testing::PrintToString(e.what()));
    } catch (...) {
        return failure("", "it throws something that is not a std::exception");
    }
    return failure("", "it throws nothing");
}

}  // namespace valdex::testing
