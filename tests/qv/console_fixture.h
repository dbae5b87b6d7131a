// A fixture for tests of console output: standard output and standard error
// chunks go to strings, this thread's echo state starts at a new line, and
// run modes and the indentation are back to their start after each test.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "brix/runmode/debug_ctx.h"
#include "qv/echo.h"
#include "qv/echo_indent.h"
#include "qv/output.h"

namespace qv::testing {

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        brix::reset_debug_ctx_for_tests();
        set_output_for_tests(&out_);
        set_error_output_for_tests(&err_);
        get_thread_local_echo_state().indent_next_line = true;
    }
    void TearDown() override {
        set_output_for_tests(nullptr);
        set_error_output_for_tests(nullptr);
        brix::reset_debug_ctx_for_tests();
    }

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

  private:
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace qv::testing
