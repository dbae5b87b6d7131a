// Test helpers: a handler that keeps records, and a fixture that gives every
// test fresh loggers.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <vector>

#include "brix/logging/handler.h"
#include "brix/logging/logger.h"

namespace brix::logging::testing {

// Keeps a copy of each record and its formatted text.
class CaptureHandler : public Handler {
  public:
    std::vector<LogRecord> records;
    std::vector<std::string> lines;

  protected:
    void emit(LogRecord& record) override {
        lines.push_back(format(record));
        records.push_back(record);
    }
};

class LoggingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_loggers_for_tests();
        set_error_report_stream(&errors);
    }
    void TearDown() override {
        reset_loggers_for_tests();
        set_error_report_stream(nullptr);
    }
    // A capture handler on the root, which lets every level through.
    std::shared_ptr<CaptureHandler> capture_root(int root_level = NOTSET) {
        auto capture = std::make_shared<CaptureHandler>();
        root_logger().add_handler(capture);
        root_logger().set_level(root_level);
        return capture;
    }

    std::ostringstream errors;  // what handle_error and the last resort report
};

}  // namespace brix::logging::testing
