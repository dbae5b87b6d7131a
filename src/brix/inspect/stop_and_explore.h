// A developer aid: raise StopAndExplore at a point of interest with the
// variables worth a look; a handling scope around the code catches it,
// hands the variables to the code around the scope and says where they come
// from. C++ cannot read a frame's variables, so the raising code names them.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <source_location>
#include <string>

#include "brix/errors/error.h"
#include "brix/value/value.h"

namespace brix::inspect {

// Variables captured at one point: copies, by name.
struct Context {
    Map globals;  // process-wide values worth a look
    Map locals;   // the raising function's own values
};

// A source location; every part but the function name may be unknown.
struct SrcInfo {
    std::optional<std::string> filename;
    std::string func_name;
    std::optional<int> line_no;
    std::optional<std::string> module_name;
};

// "module.func (file:line)": the module and "." only when known, the file in
// parentheses only when known, ":line" only for a known line other than 0.
std::string src_info(const SrcInfo& info);
// The text form of the place `where` (by default the caller's own line).
std::string src_info(const std::source_location& where = std::source_location::current());

class StopAndExplore : public Error {
  public:
    // Captures the variables and the place of the raising code.
    explicit StopAndExplore(Context context,
                            const std::source_location& where = std::source_location::current());
    const Context& context() const { return context_; }
    // Where it was raised, as src_info gives it.
    const std::string& src_info() const { return src_info_; }
    std::string type_name() const override { return "StopAndExplore"; }

  private:
    Context context_;
    std::string src_info_;
};

// Writes every global of `context` into `globals` and every local into
// `locals`, replacing values of the same name.
void inject_context(const Context& context, Map& globals, Map& locals);

// Runs `body`. When StopAndExplore leaves it, its variables are written into
// `globals` and `locals`, `out` gets "StopAndExplore was thrown in function
// LOCATION.\nYou can now explore local and global variables available at the
// point of exception raising." and a list of the variables, and the scope
// ends normally. Other errors pass unchanged. Returns whether it caught one.
bool handle_stop_and_explore(const std::function<void()>& body, Map& globals, Map& locals,
                             std::ostream& out);

}  // namespace brix::inspect
