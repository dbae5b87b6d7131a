// The command-line parser on any command line, against a group shaped like
// the program's: global options of each kind, commands with options and
// arguments, help. A command line either runs a command (whose function
// only returns its values), shows help, or fails with a usage error.
//
// Input: the arguments, separated by NUL bytes; the first byte picks the
// context settings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brix/cmdline/parser/command.h"
#include "brix/cmdline/parser/errors.h"
#include "brix/errors/error.h"
#include "fuzz_support.h"

namespace {
using namespace brix::cmdline::parser;

ParameterPtr option(std::vector<std::string> decls, OptionSettings settings = {}) {
    return std::make_shared<Option>(decls, settings);
}

CommandSettings command_settings(std::string name, std::vector<ParameterPtr> params) {
    CommandSettings s;
    s.name = std::move(name);
    s.help = "Does " + s.name + " things. And more.";
    s.callback = [](Context&, brix::Map kwargs) -> brix::Value { return kwargs; };
    s.params = std::move(params);
    return s;
}

std::unique_ptr<Group> make_group() {
    static const PathType DIR(false, false, true);
    OptionSettings flag;
    flag.is_flag = true;
    flag.help = "A flag.";
    OptionSettings number;
    number.type = &INT;
    number.default_value = 3;
    OptionSettings many;
    many.multiple = true;
    OptionSettings dir;
    dir.type = &DIR;
    dir.envvar = "FUZZ_DIR";
    OptionSettings eager = flag;
    eager.is_eager = true;
    eager.expose_value = false;
    auto group = std::make_unique<Group>(command_settings(
        "prog", {option({"-v", "--verbose"}, flag), option({"--debug/--no-debug", "-d"}),
                 option({"--level", "-l"}, number), option({"--tag"}, many), option({"--dir"}, dir),
                 option({"--early"}, eager)}));
    ArgumentSettings optional_argument;
    optional_argument.default_value = "x";
    OptionSettings required;
    required.required = true;
    group->add_command(std::make_unique<Command>(
        command_settings("extract", {std::make_shared<Argument>("dest_dir"),
                                     option({"--force/--no-force"}), option({"-n"}, number)})));
    group->add_command(std::make_unique<Command>(command_settings("nop", {})));
    group->add_command(std::make_unique<Command>(command_settings(
        "copy",
        {std::make_shared<Argument>("src"), std::make_shared<Argument>("dst", optional_argument),
         option({"--mode"}, required)})));
    auto nested = std::make_unique<Group>(command_settings("sub", {option({"-q"}, flag)}));
    nested->add_command(std::make_unique<Command>(command_settings("deep", {option({"--x"})})));
    group->add_command(std::move(nested));
    return group;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Help pages go to standard output; the fuzzer's own output is on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) valdex::fuzz::broken("no /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::unique_ptr<Group> group = make_group();
    const std::uint8_t choices = data[0];
    std::vector<std::string> args(1);
    for (std::size_t i = 1; i < size && args.size() <= 32; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    if (size == 1) args.clear();
    ContextSettings settings;
    if (choices & 1) settings.auto_envvar_prefix = "FUZZ";
    if (choices & 2) settings.resilient_parsing = true;
    if (choices & 4) settings.allow_interspersed_args = true;
    if (choices & 8) settings.terminal_width = choices >> 4;
    try {
        (void)group->main(args, "prog", settings);
    } catch (const UsageError&) {
    } catch (const brix::ExitRequest&) {
    } catch (const brix::Error&) {
    }
    return 0;
}
