// The advanced commands that exercise the framework.
#include <cstdio>

#include "brix/errors/user_error.h"
#include "brix/inspect/stop_and_explore.h"
#include "qv/echo.h"
#include "valdex/cli/commands.h"

namespace valdex::cli {

// Advanced commands are left out of the plain listing; this one only echoes and returns an empty
// value.
void register_nop(brix::cmdline::GroupBase& group) {
    group.command({.name = "nop", .short_help = "Don't do anything", .advanced = true},
                  [](brix::cmdline::Context&, brix::Map) {
                      qv::echo({"Doing nothing"});
                      return brix::Value();
                  });
}

void register_force_error(brix::cmdline::GroupBase& group) {
    group.command({.name = "force-error", .short_help = "Raise test exception", .advanced = true},
                  [](brix::cmdline::Context&, brix::Map) -> brix::Value {
                      // Thrown as an unexpected error, which the group's failure hook logs on
                      // `valdex.exception`.
                      throw brix::Error("Test Exception");
                  });
}

void register_force_user_error(brix::cmdline::GroupBase& group) {
    group.command(
        {.name = "force-user-error", .short_help = "Raise test exception", .advanced = true},
        [](brix::cmdline::Context&, brix::Map) -> brix::Value {
            // A UserError goes through the same hook but is reported as a user's mistake.
            throw brix::UserError("Test UserError");
        });
}

void test_func() {
    // The flush makes the line appear at once when a debugger calls this function.
    std::fputs("In test func\n", stdout);
    std::fflush(stdout);
}

namespace {

// The long help of raise-stop-and-explore, in the console help's markup.
constexpr const char* RAISE_STOP_AND_EXPLORE_HELP =
    "Raise StopAndExplore exception.\n"
    "\n"
    "The exception carries the variables [b green]test_value[/] and [b green]test_func[/] and "
    "the place where it was raised. Nothing in the program catches it, so a normal run reports "
    "it as an unexpected error.\n"
    "\n"
    "To explore the variables, run the program in gdb and stop where exceptions are thrown:\n"
    "\n"
    "\b\n"
    "  gdb -ex 'catch throw' --args valdex raise-stop-and-explore\n"
    "\n"
    "At the stop, 'up' leads to the raising frame, 'print test_value' shows the value and "
    "'call valdex::cli::test_func()' runs the function. Code that runs commands itself can wrap "
    "them in brix::inspect::handle_stop_and_explore, which hands the variables over as maps and "
    "says where they were raised.";

}  // namespace

void register_raise_stop_and_explore(brix::cmdline::GroupBase& group) {
    group.command({.name = "raise-stop-and-explore",
                   .help = RAISE_STOP_AND_EXPLORE_HELP,
                   .short_help = "Raise StopAndExplore exception",
                   .advanced = true},
                  [](brix::cmdline::Context&, brix::Map) -> brix::Value {
                      // A named local, so that the raising frame holds it for `print test_value`
                      // at the throw.
                      const int test_value = 123;
                      qv::echo(
                          {"Raising StopAndExplore exception. In a debugger session stopped "
                           "at the throw, test_value and test_func are visible in the "
                           "raising frame."});
                      // Nothing in the program catches this. The globals hold only a description
                      // of test_func, not the function, and the locals hold the value of
                      // test_value.
                      throw brix::inspect::StopAndExplore(
                          {.globals = {{"test_func", "<function valdex::cli::test_func>"}},
                           .locals = {{"test_value", test_value}}});
                  });
}

}  // namespace valdex::cli
