// The project's base error: a message, an explicitly set cause and the stack
// where it was made. Foreign exceptions (std::system_error, library errors)
// are valid causes; the cause link is never set implicitly.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brix/errors/stack_trace.h"
#include "brix/value/value.h"

namespace brix {

class Error : public std::exception {
  public:
    // `cause`: the failure this error describes, usually std::current_exception()
    // inside a catch block.
    explicit Error(std::string message, std::exception_ptr cause = nullptr);

    // The text form.
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& message() const { return message_; }
    const std::exception_ptr& cause() const { return cause_; }
    const StackTrace& stack() const { return stack_; }
    // Replaces the stack, for an error made to describe another one that is
    // being handled: it then points where the failure happened.
    void set_stack(StackTrace stack) { stack_ = std::move(stack); }
    // Styles by name that colour the message as console markup when reported
    // (a map from style name to style text); empty means the default colour.
    const Map& theme() const { return theme_; }
    void set_theme(Map theme) { theme_ = std::move(theme); }
    // The type name shown in reports of unexpected errors.
    virtual std::string type_name() const { return "Error"; }

  protected:
    // Subclasses whose text form differs from their message set it here.
    void set_text(std::string text) { text_ = std::move(text); }

  private:
    std::string message_;
    std::string text_;
    std::exception_ptr cause_;
    StackTrace stack_;
    Map theme_;
};

// An error that holds several member errors (each an ordinary error or again
// a group), in order.
class ErrorGroup : public Error {
  public:
    // Throws ValueError for no members and TypeError for a member that is no
    // error (an empty pointer): a group without its errors is a programming error.
    ErrorGroup(std::string message, std::vector<std::exception_ptr> members,
               std::exception_ptr cause = nullptr);
    const std::vector<std::exception_ptr>& members() const { return members_; }
    std::string type_name() const override { return "ErrorGroup"; }

  private:
    std::vector<std::exception_ptr> members_;
};

// A failure of the program's own logic or of data handed between modules
// (the "value error" of the messages).
class ValueError : public Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "ValueError"; }
};

// A value of the wrong kind handed between modules (the "type error" of the
// messages).
class TypeError : public Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "TypeError"; }
};

// An internal consistency check that failed.
class AssertionError : public Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "AssertionError"; }
};

// Ctrl+C: raised by loops that see the interrupt flag (see interrupt.h).
class UserBreak : public std::exception {
  public:
    const char* what() const noexcept override { return "User break"; }
};

// A request to end the process with `status`: it unwinds like an error so
// that every scope on the way is left, and becomes the exit status at the top.
class ExitRequest : public std::exception {
  public:
    explicit ExitRequest(int status) : status_(status), text_(std::to_string(status)) {}
    int status() const { return status_; }
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    int status_;
    std::string text_;
};

// The cause chain: `error`, its cause, the cause's cause, ... outermost first.
std::vector<std::exception_ptr> get_nested_exceptions_by_cause(const std::exception_ptr& error);

// The explicit cause of `error`, or nullptr (also for foreign errors).
std::exception_ptr cause_of(const std::exception_ptr& error);

// The exception `error` holds as a `T`, or nullptr when it holds another
// type. The pointer lives as long as `error` holds the exception.
template <typename T>
const T* as(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const T& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

// The text form of any error: what() of a std::exception, "unknown error" else.
std::string error_text(const std::exception_ptr& error);

// The type name of any error: type_name() of ours, the demangled type of others.
std::string error_type_name(const std::exception_ptr& error);

// The type, message, cause chain and stack of an error, as the run time's
// report of an error that leaves the program shows it.
std::string describe_unexpected_error(const std::exception_ptr& error);

}  // namespace brix
