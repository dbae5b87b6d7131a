// Runs the built program with a controlled environment and checks what it
// prints on standard output and standard error and its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "valdex/build_config.h"

// libstdc++ 12's regex trips a false maybe-uninitialized warning under -O1.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// Runs the program with `args` and only `env` (plus PATH and HOME) as its
// environment; through `runner` (a program and its arguments, such as
// prlimit with a limit) when one is given.
valdex::testing::ProcessResult run_valdex(const std::vector<std::string>& args,
                                          const std::vector<std::string>& env,
                                          const fs::path& work_dir,
                                          const std::vector<std::string>& runner = {}) {
    // The runner's words come first so that a wrapper such as prlimit starts the program as its
    // own command.
    std::vector<std::string> argv = runner;
    argv.push_back(VALDEX_BUILD_DIR "/src/valdex/cli/valdex");
    argv.insert(argv.end(), args.begin(), args.end());
    // PATH and HOME are appended after the case's variables. HOME points at the work directory, so
    // lookups based on HOME land in the test's own folder rather than the real home directory.
    std::vector<std::string> vars = env;
    vars.push_back("PATH=/usr/bin:/bin");
    vars.push_back("HOME=" + work_dir.string());
    return valdex::testing::run_program(argv, vars, work_dir, work_dir);
}

// Counts bytes, not screen columns: escape sequences and multi-byte characters widen a line.
std::size_t widest_line(const std::string& text) {
    std::size_t widest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) widest = std::max(widest, line.size());
    return widest;
}

// ANSI escape sequences: bold, bold red, and reset of all attributes.
const std::string BOLD = "\x1b[1m";
const std::string RED = "\x1b[31;1m";
const std::string RESET = "\x1b[0m";

// The end of the group's help pages.
const std::string EPILOG =
    "  Use 'valdex COMMAND --help' to get help for COMMAND.\n"
    "\n"
    "  Environment:\n"
    "    NO_COLOR=1          no colours or styles\n"
    "    CLICOLOR_FORCE=1    colours even when not a terminal\n"
    "    TERM=dumb           no cursor movement\n"
    "    QV_STDOUT_IS_TERMINAL=1 and QV_STDOUT_WIDTH=N:\n"
    "                        output counts as a terminal N wide\n";

// The exact page for -h, for --help and for a run with no arguments, wrapped at the 80 columns
// that every case sets.
const std::string BASIC_HELP =
    "Usage: valdex [OPTIONS] COMMAND [ARGS]...\n"
    "\n"
    "Options:\n"
    "\n"
    "  -v, --verbose / --no-verbose  Enable additional output.\n"
    "  -q, --quiet / --no-quiet      Suppress output.\n"
    "  -d, --debug / --no-debug      Show debug info.\n"
    "  --version                     Show the version and exit.\n"
    "  --advanced-help               Show advanced help message and exit.\n"
    "  -h, --help                    Show this message and exit.\n"
    "\n"
    "Commands:\n"
    "\n"
    "  extract    Extract Tessel binaries\n"
    "  verify     Check installed Tessel binaries\n"
    "  list       List the files of the Tessel binaries\n"
    "  uninstall  Remove installed Tessel binaries\n"
    "\n" +
    EPILOG;

// Adds the longer option texts, the advanced options and the developer commands. The wording of -h
// and --advanced-help swaps, since each page calls itself "this message".
const std::string ADVANCED_HELP =
    "Usage: valdex [OPTIONS] COMMAND [ARGS]...\n"
    "\n"
    "Options:\n"
    "\n"
    "  -v, --verbose / --no-verbose  Enable additional output and set logging\n"
    "                                level to INFO.\n"
    "  -q, --quiet / --no-quiet      Suppress output and if --verbose is used set\n"
    "                                logging level to WARNING.\n"
    "  -d, --debug / --no-debug      Show full error stack on exception and set\n"
    "                                logging level to DEBUG.\n"
    "  --version                     Show the version and exit.\n"
    "  --advanced-help               Show this message and exit.\n"
    "  -h, --help                    Show basic help message and exit.\n"
    "\n"
    "Advanced options:\n"
    "\n"
    "  --logging-config FILE   Configure logging with FILE (YAML format).\n"
    "\n"
    "                          If not given, logging configuration file is\n"
    "                          searched for in standard application data\n"
    "                          directories or computed from command line options:\n"
    "                          --debug, --verbose and --quiet. Use\n"
    "                          --debug-logging-config option to see the details.\n"
    "  --log-file FILE         Set log file name to be used in logging\n"
    "                          configuration file with `${CLI_LOG_FILENAME}`.\n"
    "  --debug-logging-config  Show details of logging configuration.\n"
    "\n"
    "Commands:\n"
    "\n"
    "  extract    Extract Tessel binaries\n"
    "  verify     Check installed Tessel binaries\n"
    "  list       List the files of the Tessel binaries\n"
    "  uninstall  Remove installed Tessel binaries\n"
    "\n"
    "Advanced commands:\n"
    "\n"
    "  nop                     Don't do anything\n"
    "  force-error             Raise test exception\n"
    "  force-user-error        Raise test exception\n"
    "  raise-stop-and-explore  Raise StopAndExplore exception\n"
    "\n" +
    EPILOG;

// Built from valdex::VERSION in the build configuration, so the expected line follows the build.
const std::string VERSION_LINE = "valdex " + std::string(valdex::VERSION) + "\n";

// The two lines a usage error prints before its message, with the blank line that ends them, here
// for the nop command.
const std::string NOP_USAGE =
    "Usage: valdex nop [OPTIONS]\n"
    "Try 'valdex nop --help' for help.\n"
    "\n";

// The group's usage lines; the group's hint names -h, where the commands' hints name --help.
const std::string GROUP_USAGE =
    "Usage: valdex [OPTIONS] COMMAND [ARGS]...\n"
    "Try 'valdex -h' for help.\n"
    "\n";

// extract's usage lines, naming its one positional argument.
const std::string EXTRACT_USAGE =
    "Usage: valdex extract [OPTIONS] DEST_DIR\n"
    "Try 'valdex extract --help' for help.\n"
    "\n";

// The whole standard output of a usage error under forced colour: the usage lines and the message
// share one red span, and the reset comes before the final newline. For GROUP_USAGE and "No such
// option: --bogus" the result is RED, the three usage lines, "Error: No such option: --bogus",
// RESET and "\n".
std::string usage_error(const std::string& usage, const std::string& message) {
    return RED + usage + "Error: " + message + RESET + "\n";
}

// One command line and its expected results. The cases use aggregate initialisation, which fills
// fields in declaration order, so a case lists name, args, env, status and out, and then only as
// many later fields as it needs.
struct Case {
    std::string name = {};
    std::vector<std::string> args = {};
    // Besides COLUMNS=80, and CLICOLOR_FORCE=1 unless the case sets it.
    std::vector<std::string> env = {};
    // The cases expect 2 for usage errors and 1 for force-user-error, a bad logging file or a bad
    // terminal override. They expect 3 for force-error, an unreadable file, stop-and-explore, and
    // a user error under --debug.
    int status = 0;
    std::optional<std::string> out = std::nullopt;  // the whole standard output
    std::vector<std::string> out_patterns = {};     // regular expressions found in standard output
    // Defaults to empty, so a case that sets nothing here also demands silence on standard error.
    // std::nullopt turns the exact check off, leaving only err_patterns.
    std::optional<std::string> err = "";            // the whole standard error (unset: not checked)
    std::vector<std::string> err_patterns = {};     // regular expressions found in standard error
    // Bytes of the widest line, as widest_line counts them.
    std::size_t max_out_width = 0;                  // widest output line (0: not checked)
};

// Each test gets a fresh temporary directory. It serves as the program's working directory and its
// HOME, and it holds a_file, a one-byte regular file.
class ValdexEndToEnd : public ::testing::Test {
  protected:
    // Runs before each test. a_file gives cases a path that exists but is no directory, and a
    // logging file whose YAML top level is no mapping.
    void SetUp() override {
        std::ofstream(dir_ / "a_file") << "x";
        // The working directory's logging file is read only from a folder
        // nobody else can write to, whatever the umask.
        fs::permissions(dir_, fs::perms::owner_all);
    }

    // "{dir}" in an argument stands for the test's own directory.
    std::vector<std::string> expand(std::vector<std::string> args) const {
        // Replaces only the first "{dir}" in each argument; 5 is the length of "{dir}". For
        // example "{dir}/a_file" becomes the temporary directory's path followed by "/a_file".
        for (auto& a : args) {
            const auto at = a.find("{dir}");
            if (at != std::string::npos) a.replace(at, 5, dir_.string());
        }
        return args;
    }

    // Declared before dir_ so it is constructed first, because dir_'s initialiser reads its path.
    valdex::testing::TempDir tmp_;
    fs::path dir_ = tmp_.path();
};

TEST_F(ValdexEndToEnd, CommandLinesOutputAndExitStatus) {
    // Matches the start of a record in the layout that --debug uses. That is a bracketed date and
    // time, spaces and a number, then the valdex.cmdline logger name and INFO.
    const std::string detailed_record =
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] +\d+ valdex\.cmdline:INFO: )";
    // Where out is std::nullopt, out_patterns judge standard output instead. A case that must also
    // check standard error by pattern passes err as std::nullopt before err_patterns. The two
    // width cases spell out every field up to max_out_width: 110 for a 200-wide console, 58 for a
    // 60-wide one.
    const Case cases[] = {
        // Help at both levels.
        {"basic help", {"--help"}, {}, 0, BASIC_HELP},
        {"basic help, short name", {"-h"}, {}, 0, BASIC_HELP},
        {"no arguments show help", {}, {}, 0, BASIC_HELP},
        {"advanced help", {"--advanced-help"}, {}, 0, ADVANCED_HELP},
        {"command help",
         {"extract", "--help"},
         {},
         0,
         "Usage: valdex extract [OPTIONS] DEST_DIR\n\n  Extract Tessel binaries to DEST_DIR\n\n"
         "Options:\n\n  --help  Show this message and exit.\n"},
        {"help of a wide console is at most 110 wide",
         {"--advanced-help"},
         {"QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=200"},
         0,
         std::nullopt,
         {"  -v, --verbose / --no-verbose +Enable additional output and set logging level to "
          "INFO\\.\n"},
         "",
         {},
         110},
        {"help of a narrow console is at most 58 wide",
         {"--advanced-help"},
         {"QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=60"},
         0,
         std::nullopt,
         {"Advanced commands:"},
         "",
         {},
         58},
        {"markup in a help text becomes colour",
         {"raise-stop-and-explore", "--help"},
         {},
         0,
         std::nullopt,
         {"variables \x1b\\[1;32mtest_value\x1b\\[0m and \x1b\\[1;32mtest_func\x1b\\[0m"}},
        {"both help options",
         {"-h", "--advanced-help"},
         {},
         2,
         usage_error(GROUP_USAGE, "'--help' is mutually exclusive with '--advanced-help'")},
        {"both help options, the other first",
         {"--advanced-help", "-h"},
         {},
         2,
         usage_error(GROUP_USAGE, "'--advanced-help' is mutually exclusive with '--help'")},

        // The version.
        {"version", {"--version"}, {}, 0, VERSION_LINE},
        {"version before a command ends the run", {"--version", "nop"}, {}, 0, VERSION_LINE},
        {"version is a group option",
         {"nop", "--version"},
         {},
         2,
         usage_error(NOP_USAGE, "No such option: --version")},

        // Command names and prefixes.
        {"ambiguous prefix",
         {"f"},
         {},
         2,
         usage_error(GROUP_USAGE,
                     "f is ambiguous (matches are: force-error and force-user-error)")},
        {"ambiguous longer prefix",
         {"force-"},
         {},
         2,
         usage_error(GROUP_USAGE,
                     "force- is ambiguous (matches are: force-error and force-user-error)")},
        {"unique prefix", {"n"}, {}, 0, BOLD + "Doing nothing" + RESET + "\n"},
        {"prefix of a longer name", {"force-u"}, {}, 1, RED + "Test UserError" + RESET + "\n"},
        {"unknown command", {"bogus"}, {}, 2, usage_error(GROUP_USAGE, "No such command 'bogus'.")},
        {"mistyped command",
         {"extrct", "d"},
         {},
         2,
         usage_error(GROUP_USAGE, "No such command 'extrct'. Did you mean 'extract'?")},
        {"unknown option",
         {"--bogus", "nop"},
         {},
         2,
         usage_error(GROUP_USAGE, "No such option: --bogus")},
        {"option without its value",
         {"--log-file"},
         {},
         2,
         usage_error(GROUP_USAGE, "Option '--log-file' requires an argument.")},
        {"group options after the command name belong to the command",
         {"extract", "{dir}/new", "-d"},
         {},
         2,
         usage_error(EXTRACT_USAGE, "No such option: -d")},

        // The developer commands and run modes.
        {"nop", {"nop"}, {}, 0, BOLD + "Doing nothing" + RESET + "\n"},
        {"quiet nop", {"-q", "nop"}, {}, 0, ""},
        {"verbose nop shows the invocation",
         {"-v", "nop"},
         {},
         0,
         "---------------------------\nUser invoked: valdex -v nop\n" + BOLD + "Doing nothing" +
             RESET + "\n"},
        {"invocation arguments are quoted, line breaks shown as \\n",
         {"-v", "--log-file", "a b", "--logging-config", "x\ny", "nop"},
         {},
         0,
         "------------------------------------------------------------------\n"
         "User invoked: valdex -v --log-file \"a b\" --logging-config x\\ny nop\n" +
             BOLD + "Doing nothing" + RESET + "\n"},
        {"verbose and quiet log warnings only", {"-v", "-q", "nop"}, {}, 0, ""},
        {"debug records use the detailed layout",
         {"-d", "nop"},
         {},
         0,
         std::nullopt,
         {"^" + detailed_record + "-{27}\n" + detailed_record + "User invoked: valdex -d nop\n",
          R"(valdex\.entry-point\.nop:\x1b\[[0-9;]*mDEBUG\x1b\[0m: calling nop\(\*\*\{\}\))"}},
        {"debug logging configuration on standard error",
         {"--debug-logging-config", "nop"},
         {},
         0,
         BOLD + "Doing nothing" + RESET + "\n",
         {},
         std::nullopt,
         {"Brix\\.CmdLine\\.configure_logging:DEBUG: Logging config file from CLI args: None\n",
          "Brix\\.Logging\\.configure_logging:DEBUG: Computed logging level: CRITICAL\n",
          "Brix\\.Logging\\.configure_logging:DEBUG: Default logging configuration file name is "
          "valdex-logging\\.yaml\n",
          "Brix\\.Logging\\.configure_logging:DEBUG: Final logging configuration:\n",
          "computed from CRITICAL logging level"}},
        {"user error", {"force-user-error"}, {}, 1, RED + "Test UserError" + RESET + "\n"},
        {"user error in debug mode leaves with its stack",
         {"-d", "force-user-error"},
         {},
         3,
         std::nullopt,
         {"\n\x1b\\[31;1mTest UserError\x1b\\[0m\n$"},
         std::nullopt,
         {"Stack \\(most recent call last\\):\n", "\nUserError: Test UserError\n$"}},
        {"debug switched off again",
         {"-d", "--no-debug", "force-user-error"},
         {},
         1,
         RED + "Test UserError" + RESET + "\n"},
        {"unexpected error",
         {"force-error"},
         {},
         3,
         "",
         {},
         std::nullopt,
         {"Stack \\(most recent call last\\):\n", "\nError: Test Exception\n$"}},
        {"unexpected error is logged in verbose mode",
         {"-v", "force-error"},
         {},
         3,
         std::nullopt,
         {"\nTest Exception\n$"},
         std::nullopt,
         {"\nError: Test Exception\n$"}},
        {"stop and explore without a handler",
         {"raise-stop-and-explore"},
         {},
         3,
         std::nullopt,
         {"^\x1b\\[1mRaising StopAndExplore exception\\."},
         std::nullopt,
         {"\nStopAndExplore: StopAndExplore raised in .*dev_commands\\.cpp:\\d+\\)\n"}},

        // extract's argument.
        {"a command found by prefix runs under its full name",
         {"ext"},
         {},
         2,
         usage_error(EXTRACT_USAGE, "Missing argument 'DEST_DIR'.")},
        {"extract without its argument",
         {"extract"},
         {},
         2,
         usage_error(EXTRACT_USAGE, "Missing argument 'DEST_DIR'.")},
        {"extract into an existing file",
         {"extract", "{dir}/a_file"},
         {},
         2,
         std::nullopt,
         {"Error: Invalid value for 'DEST_DIR': Directory '.*/a_file' is a file\\."}},
        {"extract into an empty path",
         {"extract", ""},
         {},
         2,
         usage_error(EXTRACT_USAGE, "Invalid value for 'DEST_DIR': Directory path is empty.")},

        // Logging configuration files.
        {"a logging configuration file that is no mapping",
         {"--logging-config", "{dir}/a_file", "nop"},
         {},
         1,
         std::nullopt,
         {"^\x1b\\[31;1mwhile reading logging configuration file .*/a_file\x1b\\[0m\n"
          "\x1b\\[31;1mwhile parsing configuration YAML\x1b\\[0m\n"
          "\x1b\\[31;1mthe top level of a configuration must be a mapping, not a "
          "text\x1b\\[0m\n$"}},
        // A regular file whose first byte can't be read, whoever runs the test: the
        // system's error is the cause, not a fault of the file's content.
        {"a logging configuration file that cannot be read is an unexpected error",
         {"--logging-config", "/proc/self/mem", "nop"},
         {},
         3,
         "",
         {},
         std::nullopt,
         {"^brix::os::OsError: cannot read file '/proc/self/mem': Input/output error\n",
          "\nUserError: error reading file\n",
          "\nUserError: while reading logging configuration file /proc/self/mem\n$"}},
        {"a logging configuration file that does not exist is ignored",
         {"--logging-config", "{dir}/missing.yaml", "nop"},
         {},
         0,
         BOLD + "Doing nothing" + RESET + "\n"},
        {"an empty logging configuration path",
         {"--logging-config", "", "nop"},
         {},
         2,
         usage_error(GROUP_USAGE, "Invalid value for '--logging-config': Path is empty.")},

        // The environment.
        {"option value from the environment", {"nop"}, {"VALDEX_QUIET=1"}, 0, ""},
        {"bad option value in the environment",
         {"nop"},
         {"VALDEX_VERBOSE=maybe"},
         2,
         usage_error(GROUP_USAGE,
                     "Invalid value for '--verbose' / '-v' (from environment variable "
                     "VALDEX_VERBOSE): 'maybe' is not a valid boolean.")},
        // Colours by convention.
        {"no colours when output is not a terminal",
         {"force-user-error"},
         {"CLICOLOR_FORCE="},
         1,
         "Test UserError\n"},
        {"CLICOLOR_FORCE=0 forces nothing", {"nop"}, {"CLICOLOR_FORCE=0"}, 0, "Doing nothing\n"},
        {"colours on a pretended terminal",
         {"nop"},
         {"CLICOLOR_FORCE=", "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=80"},
         0,
         BOLD + "Doing nothing" + RESET + "\n"},
        {"NO_COLOR wins over CLICOLOR_FORCE and a terminal",
         {"force-user-error"},
         {"NO_COLOR=1", "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=80"},
         1,
         "Test UserError\n"},
        {"NO_COLOR: usage errors in plain text",
         {"bogus"},
         {"NO_COLOR=yes"},
         2,
         GROUP_USAGE + "Error: No such command 'bogus'.\n"},
        {"NO_COLOR: help markup in plain text",
         {"raise-stop-and-explore", "--help"},
         {"NO_COLOR=1"},
         0,
         std::nullopt,
         {"variables test_value and test_func"}},
        {"an empty NO_COLOR asks for nothing",
         {"nop"},
         {"NO_COLOR="},
         0,
         BOLD + "Doing nothing" + RESET + "\n"},
        {"a bad terminal override leaves colours to the real terminal",
         {"--help"},
         {"QV_STDOUT_IS_TERMINAL=maybe", "CLICOLOR_FORCE="},
         1,
         "Bad value of QV_STDOUT_IS_TERMINAL environment variable: expected bool but got "
         "'maybe'.\n"},
        {"bad terminal override where the terminal is queried",
         {"--help"},
         {"QV_STDOUT_IS_TERMINAL=maybe"},
         1,
         RED +
             "Bad value of QV_STDOUT_IS_TERMINAL environment variable: expected bool but got "
             "'maybe'." +
             RESET + "\n"},
    };
    // Each case is a separate run of the program in the same directory, so files created by one
    // case stay for the next.
    for (const Case& c : cases) {
        // Puts the case's name in every failure message within this iteration.
        SCOPED_TRACE(c.name);
        // COLUMNS=80 is always given so help wraps at a fixed width. CLICOLOR_FORCE=1 is added
        // only when the case names no value of its own, so a case can clear it with an empty value
        // or set it to 0.
        std::vector<std::string> env{"COLUMNS=80"};
        if (std::none_of(c.env.begin(), c.env.end(),
                         [](const std::string& v) { return v.starts_with("CLICOLOR_FORCE="); }))
            env.push_back("CLICOLOR_FORCE=1");
        env.insert(env.end(), c.env.begin(), c.env.end());
        // Arguments with {dir} are expanded first; the environment holds only these variables plus
        // PATH and HOME.
        const auto run = run_valdex(expand(c.args), env, dir_);
        // Prints both streams on failure, since a wrong status usually comes with an unexpected
        // message.
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // Checks the exact output only when the case gives it.
        if (c.out) {
            EXPECT_EQ(run.out, *c.out);
        }
        // Each pattern needs only to be found somewhere, since regex_search is used and not
        // regex_match. Patterns that care about position anchor themselves with ^ and $.
        for (const auto& pattern : c.out_patterns)
            EXPECT_TRUE(std::regex_search(run.out, std::regex(pattern))) << pattern << "\n"
                                                                         << run.out;
        if (c.err) {
            EXPECT_EQ(run.err, *c.err);
        }
        for (const auto& pattern : c.err_patterns)
            EXPECT_TRUE(std::regex_search(run.err, std::regex(pattern))) << pattern << "\n"
                                                                         << run.err;
        // Zero means the width is not checked.
        if (c.max_out_width) {
            EXPECT_LE(widest_line(run.out), c.max_out_width) << run.out;
            // With COLUMNS=80 in the environment, a line wider than 80 shows that the width came
            // from QV_STDOUT_WIDTH. The 200-wide case must therefore land between 81 and 110
            // bytes.
            if (c.max_out_width > 80) {
                EXPECT_GT(widest_line(run.out), 80u) << "the width follows the console";
            }
        }
    }
}

// disable_existing_loggers: the program's loggers exist before its logging
// configuration is applied, so a file that says true silences those it does
// not name (and not their children), and false keeps them.
TEST_F(ValdexEndToEnd, DisableExistingLoggersSilencesTheLoggersAFileDoesNotName) {
    // The invocation record as the file's '%(name)s %(message)s' format prints it. No -v is given,
    // so only the file's INFO root level lets it through.
    const std::string invocation = "valdex.cmdline User invoked: valdex --logging-config";
    // The last two cases say true but name valdex or valdex.cmdline. Naming the logger itself or
    // its parent keeps the record, which shows that only loggers the file leaves out are silenced.
    const struct {
        std::string settings;
        bool invocation_logged;
    } cases[] = {
        {"disable_existing_loggers: true\n", false},
        {"disable_existing_loggers: false\n", true},
        {"", true},  // the program's default
        {"disable_existing_loggers: true\nloggers:\n  valdex: {level: INFO}\n", true},
        {"disable_existing_loggers: true\nloggers:\n  valdex.cmdline: {}\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The case's settings come first, then a fixed handler that prints name and message to
        // standard output for the root logger at INFO.
        std::ofstream(dir_ / "logging.yaml")
            << c.settings
            << "handlers:\n"
               "  out: {(): ext://logging.StreamHandler, stream: ext://sys.stdout, formatter: f}\n"
               "formatters:\n"
               "  f: {format: '%(name)s %(message)s'}\n"
               "root: {level: INFO, handlers: [out]}\n";
        // CLICOLOR_FORCE is emptied, so the captured output is not a terminal and carries no
        // colour codes for the EndsWith check.
        const auto run = run_valdex({"--logging-config", (dir_ / "logging.yaml").string(), "nop"},
                                    {"CLICOLOR_FORCE="}, dir_);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // The record must be present exactly when the case expects it.
        EXPECT_EQ(run.out.find(invocation) != std::string::npos, c.invocation_logged) << run.out;
        // nop's own message is printed whatever the logging configuration silences.
        EXPECT_THAT(run.out, ::testing::EndsWith("Doing nothing\n"));
    }
}

// Logging configuration files in the places they are searched for: the
// last place wins, ${CLI_LOG_FILENAME} follows --log-file, and without
// --log-file it is valdex.log in the user log directory.
TEST_F(ValdexEndToEnd, LoggingConfigurationFilesInTheSearchPlaces) {
    // A file handler of type Brix.Logging.RotatingBz2FileHandler that writes name and message to
    // filename. Passing "${CLI_LOG_FILENAME}" leaves the placeholder in the YAML for the program
    // to fill.
    const auto config = [](const std::string& filename) {
        return "handlers:\n"
               "  file:\n"
               "    (): ext://Brix.Logging.RotatingBz2FileHandler\n"
               "    filename: '" +
               filename +
               "'\n"
               "    formatter: plain\n"
               "    maxBytes: 1000000\n"
               "    backupCount: 2\n"
               "formatters:\n"
               "  plain:\n"
               "    format: '%(name)s %(message)s'\n"
               "root:\n"
               "  level: INFO\n"
               "  handlers: [file]\n";
    };
    // Reads the whole file as text. A missing file reads as an empty string, so a HasSubstr check
    // fails instead of throwing.
    const auto read = [](const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // XDG_CONFIG_HOME and XDG_STATE_HOME point into the test directory. The user configuration is
    // then read from xdg/valdex, and the user log directory is state/valdex/log.
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir_ / "xdg").string(),
                                       "XDG_STATE_HOME=" + (dir_ / "state").string()};
    fs::create_directories(dir_ / "xdg" / "valdex");
    // The user configuration logs to user.log. The working directory's file below uses the
    // placeholder instead, so the file that wins can be told from where the records land.
    std::ofstream(dir_ / "xdg" / "valdex" / "valdex-logging.yaml")
        << config((dir_ / "user.log").string());
    std::ofstream(dir_ / "valdex-logging.yaml") << config("${CLI_LOG_FILENAME}");
    // Owner read and write only, so the working-directory file passes the check on who could have
    // written it.
    fs::permissions(dir_ / "valdex-logging.yaml", fs::perms::owner_read | fs::perms::owner_write);

    // The working directory's file wins, and --log-file fills its placeholder with cli.log.
    auto run = run_valdex({"--log-file", (dir_ / "cli.log").string(), "nop"}, env, dir_);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Doing nothing\n");
    // nop prints no colours here because CLICOLOR_FORCE is absent and the output is a pipe.
    EXPECT_THAT(read(dir_ / "cli.log"),
                ::testing::HasSubstr("valdex.cmdline User invoked: valdex --log-file"));
    // user.log must stay absent, which shows the user configuration file was not used.
    EXPECT_FALSE(fs::exists(dir_ / "user.log"));
    // A second run appends a bzip2 stream of its own; both read back whole.
    run = run_valdex({"--log-file", (dir_ / "cli.log").string(), "-v", "nop"}, env, dir_);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The handler keeps a bzip2 twin, cli.log.bz2, beside the plain log. bzip2 -dc decompresses
    // every stream in it one after another.
    const auto bunzip = valdex::testing::run_program(
        {"/usr/bin/bzip2", "-dc", (dir_ / "cli.log.bz2").string()}, {}, dir_, dir_);
    EXPECT_EQ(bunzip.status, 0) << bunzip.err;
    // The decompressed twin must equal the plain log byte for byte.
    EXPECT_EQ(bunzip.out, read(dir_ / "cli.log"));
    EXPECT_THAT(bunzip.out, ::testing::HasSubstr("User invoked: valdex --log-file"));
    EXPECT_THAT(bunzip.out, ::testing::HasSubstr(" -v nop"));

    // Without the working directory's file the user configuration directory's is used.
    fs::remove(dir_ / "valdex-logging.yaml");
    // No --log-file, and only the configuration under XDG_CONFIG_HOME remains.
    run = run_valdex({"nop"}, env, dir_);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(read(dir_ / "user.log"), ::testing::HasSubstr("User invoked: valdex nop"));

    // ${CLI_LOG_FILENAME} without --log-file: valdex.log in the user log directory.
    fs::create_directories(dir_ / "state" / "valdex" / "log");
    // Written again after its removal above, with the placeholder. It is given owner-only
    // permissions again so the program still reads it.
    std::ofstream(dir_ / "valdex-logging.yaml") << config("${CLI_LOG_FILENAME}");
    fs::permissions(dir_ / "valdex-logging.yaml", fs::perms::owner_read | fs::perms::owner_write);
    // Without --log-file, the placeholder resolves to valdex.log in the state directory created
    // above.
    run = run_valdex({"nop"}, env, dir_);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(read(dir_ / "state" / "valdex" / "log" / "valdex.log"),
                ::testing::HasSubstr("User invoked: valdex nop"));
}

// A logging file in the working directory that someone else could have put
// there is not read: run from a shared folder, its handler would truncate
// the user's own files. Named with --logging-config it is used.
TEST_F(ValdexEndToEnd, ALoggingFileOthersCouldHavePutThereIsIgnored) {
    // One way a working-directory logging file can be untrusted, with the reason the program must
    // print for it.
    struct Case {
        const char* name;
        fs::perms mode;
        bool to_nobody;  // only root can give a file away
        const char* reason;
    };
    // Read and write for the owner and nobody else; the first case adds the others-write bit to
    // it.
    const auto own = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"anyone can write it", own | fs::perms::others_write, false, "others can write to it"},
        {"another user's", own, true, "it belongs to another user"},
    };
    // The file the planted configuration aims at: a FileHandler with mode w opens it for writing,
    // which empties it.
    const fs::path precious = dir_ / "precious.txt";
    const fs::path planted = dir_ / "valdex-logging.yaml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case that gives the file to another owner needs root, so it is skipped for other
        // users.
        if (c.to_nobody && ::geteuid() != 0) continue;
        std::ofstream(precious) << "the user's own work\n";
        std::ofstream(planted) << "handlers:\n"
                                  "  file:\n"
                                  "    (): ext://logging.FileHandler\n"
                                  "    filename: '"
                               << precious.string()
                               << "'\n"
                                  "    mode: w\n"
                                  "root:\n"
                                  "  handlers: [file]\n";
        // Setting the mode after writing makes the others-write bit independent of the umask.
        fs::permissions(planted, c.mode);
        if (c.to_nobody) {
            // Gives the file to another user and group; the assertion stops the case if chown
            // fails.
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        }
        // Without --logging-config the program finds the planted file in its working directory. It
        // must refuse the file with one line on standard error and still exit 0.
        auto run = run_valdex({"nop"}, {}, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Doing nothing\n");
        EXPECT_EQ(run.err, "Ignoring logging configuration file " + planted.string() + ": " +
                               c.reason + "\n");
        // The target's content must be untouched, proving the handler never opened it.
        std::ifstream kept(precious);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own work\n");

        // Named explicitly, the same file is used with no message, and its mode w handler empties
        // precious.txt.
        run = run_valdex({"--logging-config", planted.string(), "nop"}, {}, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(fs::file_size(precious), 0u) << "the named file is the user's choice";
        // Removed so the next case starts without a planted file; precious.txt is rewritten at the
        // top of the loop.
        fs::remove(planted);
    }
}

// Log files the disk does not take (here the file size limit): each is
// reported once, the run goes on and ends well, and the compressed twin
// stays whole, also for its last records, written as the run ends. A twin
// damaged at its end is moved aside, and the next run's records can be read.
TEST_F(ValdexEndToEnd, LogFileTroubleIsShownOnceAndNeverStopsTheRun) {
    // The relative filename v.log resolves against the working directory, dir_, as the expected
    // messages show. The twin appears as v.log.bz2 beside it.
    std::ofstream(dir_ / "logging.yaml") << "handlers:\n"
                                            "  file:\n"
                                            "    (): ext://Brix.Logging.RotatingBz2FileHandler\n"
                                            "    filename: v.log\n"
                                            "    maxBytes: 1000000\n"
                                            "    backupCount: 2\n"
                                            "root:\n"
                                            "  level: INFO\n"
                                            "  handlers: [file]\n";
    // -v makes the run log its invocation, so the file handler has records to write.
    const std::vector<std::string> args{"--logging-config", "logging.yaml", "-v", "nop"};
    // Runs bzip2 with one option on the twin: -t tests it, -dc decompresses it to standard output.
    const auto bzip2 = [&](const std::string& option) {
        return valdex::testing::run_program(
            {"/usr/bin/bzip2", option, (dir_ / "v.log.bz2").string()}, {}, dir_, dir_);
    };
    // Its output goes through a pipe, which the limit does not bound, in
    // the order it was written.
    auto run = run_valdex(
        args, {}, dir_,
        {"/bin/bash", "-c", "set -o pipefail; /usr/bin/prlimit --fsize=100 \"$@\" 2>&1 | /bin/cat",
         "bash"});
    // bash runs prlimit with the run_valdex words as "$@" ("bash" fills $0). --fsize=100 caps
    // every file the program writes at 100 bytes. pipefail makes the pipeline's status the
    // program's own, so 0 means the run ended well despite the errors.
    EXPECT_EQ(run.status, 0) << run.out;
    // Both streams go through 2>&1 into cat, so run.out holds standard error too, in the order
    // written.
    const std::string too_large =
        "' cannot be written (File too large); the records it cannot take are lost.\n";
    // v.log is reported before nop's message. The twin is reported after it, when its final
    // records are written as the run ends. Each is reported once.
    EXPECT_EQ(run.out, "Log file '" + (dir_ / "v.log").string() + too_large + "Doing nothing\n" +
                           "Log file '" + (dir_ / "v.log.bz2").string() + too_large);
    // bzip2 -t exits 0 only when the file holds complete streams.
    EXPECT_EQ(bzip2("-t").status, 0);

    // The twin cut short, as by a crash while it was written.
    run = run_valdex(args, {}, dir_);
    // A normal run first, so the twin ends with a complete stream before it is cut.
    ASSERT_EQ(run.status, 0) << run.err;
    // Cutting 20 bytes removes the end of its last stream.
    fs::resize_file(dir_ / "v.log.bz2", fs::file_size(dir_ / "v.log.bz2") - 20);
    run = run_valdex({"--logging-config", "logging.yaml", "nop"}, {}, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    // The message names both the old path and the .damaged path it was moved to.
    EXPECT_EQ(run.err, "Log file '" + (dir_ / "v.log.bz2").string() +
                           "' is damaged (it does not end with a whole bzip2 stream, so records "
                           "added to it could not be read): moved to '" +
                           (dir_ / "v.log.bz2.damaged").string() +
                           "', logging goes on in a new file.\n");
    // The new twin holds only this run's stream, which must decompress without error and contain
    // this run's invocation.
    const auto read_back = bzip2("-dc");
    EXPECT_EQ(read_back.status, 0) << read_back.err;
    EXPECT_THAT(read_back.out,
                ::testing::HasSubstr("User invoked: valdex --logging-config logging.yaml nop"));
}

// A log file is written the same whatever standard output is: the level
// names that a filter colours keep their colours in the file while the
// console around it gets none.
TEST_F(ValdexEndToEnd, LogFilesDoNotChangeWithTheConsole) {
    // The FileHandler's default mode appends, so the file is removed before each console's runs.
    const fs::path log = dir_ / "run.log";
    // A filter adds colored_level, a coloured level name, and the file's formatter prints it. The
    // root level is DEBUG so nop's debug record reaches the file.
    std::ofstream(dir_ / "logging.yaml")
        << "filters:\n"
           "  color:\n"
           "    (): ext://Brix.Logging.AddColorLevelNameFilter\n"
           "    record_field: colored_level\n"
           "formatters:\n"
           "  plain:\n"
           "    format: '%(colored_level)s %(name)s: %(message)s'\n"
           "handlers:\n"
           "  file:\n"
           "    class: logging.FileHandler\n"
           "    filename: '"
        << log.string()
        << "'\n"
           "    formatter: plain\n"
           "    filters: [color]\n"
           "root:\n"
           "  level: DEBUG\n"
           "  handlers: [file]\n";
    // A pretended terminal, a pipe, and a pretended terminal with NO_COLOR. Only the first should
    // put colours on standard output.
    const std::vector<std::pair<std::string, std::vector<std::string>>> consoles = {
        {"terminal", {"CLICOLOR_FORCE=", "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=80"}},
        {"pipe", {"CLICOLOR_FORCE="}},
        {"NO_COLOR", {"NO_COLOR=1", "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=80"}},
    };
    // Holds the first console's log file; every later console's file must match it byte for byte.
    std::optional<std::string> first;
    for (const auto& [console, env] : consoles) {
        SCOPED_TRACE(console);
        fs::remove(log);
        const std::string config = (dir_ / "logging.yaml").string();
        // -d makes nop log its debug record; the next run adds an error record.
        auto run = run_valdex({"--logging-config", config, "-d", "nop"}, env, dir_);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // Escape sequences on standard output only for the pretended terminal.
        EXPECT_EQ(run.out.find('\x1b') != std::string::npos, console == "terminal") << run.out;
        run = run_valdex({"--logging-config", config, "force-user-error"}, env, dir_);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(run.out, console == "terminal" ? RED + "Test UserError" + RESET + "\n"
                                                 : "Test UserError\n");
        // Read in binary to compare exact bytes, escape sequences included.
        std::ifstream in(log, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), {}};
        // The filter's colours stay in the file whatever the console: DEBUG in cyan, ERROR in bold
        // red.
        EXPECT_THAT(written, ::testing::HasSubstr(
                                 "\x1b[36mDEBUG\x1b[0m valdex.entry-point.nop: calling nop"));
        EXPECT_THAT(written, ::testing::HasSubstr("INFO valdex.cmdline: User invoked: valdex"));
        // The error message keeps its RED span in the file, even where the console printed it
        // plain.
        EXPECT_THAT(written, ::testing::HasSubstr("\x1b[31;1mERROR\x1b[0m valdex.exception: " +
                                                  RED + "Test UserError" + RESET + "\n"));
        // The first console's file becomes the reference.
        if (first) {
            EXPECT_EQ(written, *first) << "the log file differs from the terminal's";
        } else {
            first = written;
        }
    }
}

}  // namespace
