// A small program run by the handling tests: it raises the error named by its
// first argument under the same three layers the real program has (the main
// wrapper, the group's error wrapper, the command's error wrapper), so the
// tests can check what reaches standard output, standard error and the exit
// status. "--debug" as second argument switches debug mode on. Errors are
// logged through the logger "probe.exception", which shows ERROR records on
// standard error through the main wrapper's minimal logging set-up.
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "brix/errors/error.h"
#include "brix/errors/interrupt.h"
#include "brix/errors/parsing_error.h"
#include "brix/errors/user_error.h"
#include "brix/handling/cli_main.h"
#include "brix/handling/handle_user_error.h"
#include "brix/logging/adapter.h"
#include "brix/runmode/debug_ctx.h"

namespace {

using brix::UserError;

class UsageError : public brix::ParsingError {
  public:
    UsageError() : ParsingError("No such command 'frob'.", 2) {}
    std::string render() const override {
        return "Usage: probe [OPTIONS] COMMAND\nTry 'probe -h' for help.\n\nError: " + message() +
               "\n";
    }
};

[[noreturn]] void raise_user_error_chain() {
    try {
        throw brix::UserValueError("inner value");
    } catch (...) {
        throw UserError("outer message", std::current_exception());
    }
}

[[noreturn]] void raise_user_error_from_unexpected() {
    try {
        throw std::runtime_error("read failed");
    } catch (...) {
        throw UserError("error reading file", std::current_exception());
    }
}

void loop_until_interrupted() {
    std::puts("looping");
    std::fflush(stdout);
    for (int i = 0; i < 3000; ++i) {
        brix::check_interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::puts("not interrupted");
}

const std::map<std::string, std::function<void()>> COMMANDS = {
    {"ok", [] { std::puts("done"); }},
    {"user-error", [] { raise_user_error_chain(); }},
    {"stop", [] { throw brix::StopApplication("stopped here"); }},
    {"unexpected", [] { throw std::runtime_error("boom"); }},
    {"user-from-unexpected", [] { raise_user_error_from_unexpected(); }},
    {"exit-request", [] { throw brix::ExitRequest(5); }},
    {"interrupt", [] { loop_until_interrupted(); }},
};

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    brix::debug_ctx.set_debug(argc > 2 && std::string(argv[2]) == "--debug");
    brix::logging::plain_logger("probe").set_level(brix::logging::ERROR);
    const auto handler =
        brix::handling::user_error_handler(brix::logging::get_logger("probe.exception"));
    const auto wrap = brix::handling::handle_exceptions(handler);
    const auto group = wrap([&] {
        const auto command = COMMANDS.find(name);
        if (command == COMMANDS.end()) throw std::invalid_argument("unknown probe " + name);
        wrap(command->second)();
    });
    return brix::handling::cli_main(
        [&] {
            // Like the parser, this runs outside the group's wrapper.
            if (name == "parsing") throw UsageError();
            group();
        },
        handler);
}
