// The stack of calls at the point where an error was made, captured cheaply
// (return addresses only) and turned into text only when it is shown.
#pragma once

#include <string>
#include <vector>

namespace brix {

class StackTrace {
  public:
    StackTrace() = default;
    // The calls that lead to the caller of `capture`, innermost first, less
    // the `skip` innermost ones.
    static StackTrace capture(int skip = 0);

    bool empty() const { return frames_.empty(); }
    // One line per call, outermost first as error reports show them:
    // "  at FUNCTION (+0xOFFSET in MODULE)".
    std::string to_string() const;

  private:
    std::vector<void*> frames_;
};

}  // namespace brix
