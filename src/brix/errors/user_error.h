// Errors the user could have prevented: reported as short red messages with
// exit status 1 instead of a stack.
#pragma once

#include "brix/errors/error.h"

namespace brix {

class UserError : public Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "UserError"; }
};

// A value that cannot be accepted (text that does not parse, a bad number).
class UserValueError : public UserError {
  public:
    using UserError::UserError;
    std::string type_name() const override { return "UserValueError"; }
};

// Several user-facing failures reported together; a user error as a whole.
class UserErrorGroup : public ErrorGroup {
  public:
    using ErrorGroup::ErrorGroup;
    std::string type_name() const override { return "UserErrorGroup"; }
};

// Any error turned into a user error; reports show the wrapped error's
// messages in its place.
class WrappedAsUserError : public UserError {
  public:
    explicit WrappedAsUserError(std::exception_ptr wrapped);
    const std::exception_ptr& exception() const { return wrapped_; }
    std::string type_name() const override { return "WrappedAsUserError"; }

  private:
    std::exception_ptr wrapped_;
};

// Stops the program with a message and status 1.
class StopApplication : public Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "StopApplication"; }
};

}  // namespace brix
