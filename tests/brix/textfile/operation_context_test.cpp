/*
 * Tests operation_context, which runs a body and returns its result, and when the body throws
 * wraps the failure so the chain reads "while" plus each open scope's text, outermost first, down
 * to the original message. UserBreak and ExitRequest, which end the run, come out as their own
 * types.
 */
#include "brix/textfile/operation_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "error_chain.h"

namespace brix::textfile {
namespace {

using testing::ElementsAre;

TEST(OperationContextTest, PassesTheResultThrough) {
    EXPECT_EQ(operation_context("adding", [] { return 1 + 1; }), 2);
}

TEST(OperationContextTest, NestedScopesReadFromTheOutermostDown) {
    const auto messages = failure_of([] {
        operation_context("reading configuration file", [] {
            operation_context("decoding with unknown encoding",
                              [] { throw std::runtime_error("bad byte"); });
        });
    });
    EXPECT_THAT(messages, ElementsAre("while reading configuration file",
                                      "while decoding with unknown encoding", "bad byte"));
}

TEST(OperationContextTest, EndingTheRunIsNoFailure) {
    EXPECT_THROW(operation_context("waiting", [] { throw UserBreak(); }), UserBreak);
    EXPECT_THROW(operation_context("waiting", [] { throw ExitRequest(0); }), ExitRequest);
}

}  // namespace
}  // namespace brix::textfile
