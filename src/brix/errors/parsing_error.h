// Errors of the command-line parsing facility, as the error handler tells
// them apart: a parsing error renders itself (usage line, hint, message) and
// carries its exit status; an abort is a user break.
#pragma once

#include "brix/errors/error.h"

namespace brix {

class ParsingError : public Error {
  public:
    explicit ParsingError(std::string message, int exit_code = 2,
                          std::exception_ptr cause = nullptr)
        : Error(std::move(message), std::move(cause)), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }
    // The whole text shown to the user; by default "Error: " and the message.
    virtual std::string render() const { return "Error: " + message(); }
    std::string type_name() const override { return "ParsingError"; }

  private:
    int exit_code_;
};

// The parsing facility's way of saying the user aborted (for example at a prompt).
class Abort : public Error {
  public:
    Abort() : Error("Aborted!") {}
    std::string type_name() const override { return "Abort"; }
};

}  // namespace brix
