// The errors of reading user text files. All are user errors: a file the
// user wrote wrongly is theirs to mend.
#pragma once

#include "brix/errors/user_error.h"

namespace brix::textfile {

// An encoding name that no table knows.
class UserLookupError : public UserError {
  public:
    using UserError::UserError;
    std::string type_name() const override { return "UserLookupError"; }
};

// Bytes that are not text in the encoding they are read with.
class UserDecodeError : public UserError {
  public:
    using UserError::UserError;
    std::string type_name() const override { return "UserDecodeError"; }
};

// A text that mixes line-end conventions.
class UnambiguousNewlines : public UserValueError {
  public:
    using UserValueError::UserValueError;
    std::string type_name() const override { return "UnambiguousNewlines"; }
};

}  // namespace brix::textfile
