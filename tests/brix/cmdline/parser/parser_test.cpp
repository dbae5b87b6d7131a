/*
 * Checks the command-line parser below the group layer: plain, flag, repeated and typed options
 * and arguments, values from prefixed environment variables, the order of eager callbacks, and
 * groups whose options precede the command name. It also covers usage errors and help pages,
 * colour removal, help width, definition lists, text wrapping, short help, path checks and refused
 * declarations. Most tests run a command whose callback returns the parsed values and compare,
 * through run, either their repr or the usage error's message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "brix/cmdline/parser/command.h"
#include "brix/cmdline/parser/errors.h"
#include "brix/errors/error.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace brix::cmdline::parser {
namespace {

using ::testing::HasSubstr;

// Runs `command` and gives its result as the debug form of the values it got,
// or the usage error's message.
std::string run(Command& command, const std::vector<std::string>& args,
                const ContextSettings& settings = {}) {
    // Only UsageError is turned into text; any other exception fails the test.
    try {
        return command.main(args, "prog", settings).repr();
    } catch (const UsageError& e) {
        return "error: " + e.message();
    }
}

Callback echo_kwargs() {
    return [](Context&, Map kwargs) -> Value { return kwargs; };
}

// One option of each kind: text, a flag, an on/off pair also reachable as -d, a repeatable option
// and an integer, plus the required argument src.
std::unique_ptr<Command> make_command(const std::string& name = "cmd") {
    CommandSettings s;
    s.name = name;
    s.callback = echo_kwargs();
    OptionSettings text;
    OptionSettings flag;
    flag.is_flag = true;
    OptionSettings many;
    many.multiple = true;
    OptionSettings number;
    number.type = &INT;
    s.params = {std::make_shared<Option>(std::vector<std::string>{"--name"}, text),
                std::make_shared<Option>(std::vector<std::string>{"-v", "--verbose"}, flag),
                std::make_shared<Option>(std::vector<std::string>{"--debug/--no-debug", "-d"}),
                std::make_shared<Option>(std::vector<std::string>{"--tag"}, many),
                std::make_shared<Option>(std::vector<std::string>{"-n", "--count"}, number),
                std::make_shared<Argument>("src")};
    return std::make_unique<Command>(std::move(s));
}

TEST(ParserTest, OptionsFlagsAndArguments) {
    const std::string defaults =
        "'name': None, 'verbose': False, 'debug': False, 'tag': [], 'count': None";
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // "-vd" combines short flags; in "a --name -v" the -v is taken as --name's value; "-n7"
    // attaches the value; --tag collects values given around the argument; "--" ends options, so
    // "-a" becomes the argument.
    const Case cases[] = {
        {{"a"}, "{" + defaults + ", 'src': 'a'}"},
        {{"-vd", "a"},
         "{'name': None, 'verbose': True, 'debug': True, 'tag': [], 'count': None, 'src': 'a'}"},
        {{"-d", "--no-debug", "a"}, "{" + defaults + ", 'src': 'a'}"},
        {{"--name=x", "a"},
         "{'name': 'x', 'verbose': False, 'debug': False, 'tag': [], 'count': None, 'src': 'a'}"},
        {{"a", "--name", "-v"},
         "{'name': '-v', 'verbose': False, 'debug': False, 'tag': [], 'count': None, 'src': 'a'}"},
        {{"-n7", "a"},
         "{'name': None, 'verbose': False, 'debug': False, 'tag': [], 'count': 7, 'src': 'a'}"},
        {{"--tag", "x", "a", "--tag", "y"},
         "{'name': None, 'verbose': False, 'debug': False, 'tag': ['x', 'y'], 'count': None, "
         "'src': 'a'}"},
        {{"--", "-a"}, "{" + defaults + ", 'src': '-a'}"},
        {{}, "error: Missing argument 'SRC'."},
        {{"--nope", "a"}, "error: No such option: --nope"},
        {{"-vx", "a"}, "error: No such option: -x"},
        {{"a", "--name"}, "error: Option '--name' requires an argument."},
        {{"--verbose=1", "a"}, "error: Option '--verbose' does not take a value."},
        {{"a", "b"}, "error: Got unexpected extra argument (b)"},
        {{"a", "b", "c"}, "error: Got unexpected extra arguments (b c)"},
        {{"--count", "x", "a"},
         "error: Invalid value for '-n' / '--count': 'x' is not a valid integer."},
    };
    auto command = make_command();
    for (const auto& c : cases) {
        std::string args;
        // Each argument is bracketed in the failure message so empty or spaced ones stay visible.
        for (const auto& a : c.args) args += "[" + a + "]";
        EXPECT_EQ(run(*command, c.args), c.expected) << args;
    }
}

class EnvVar {
  public:
    // Sets the variable for the object's lifetime and unsets it on destruction without restoring
    // any earlier value; name_ keeps only the pointer, so the name must outlive the object, as
    // literals do.
    EnvVar(const char* name, const char* value) : name_(name) {
        valdex::testing::set_env(name, value);
    }
    ~EnvVar() { valdex::testing::unset_env(name_); }

  private:
    const char* name_;
};

TEST(ParserTest, EnvironmentValuesWithAPrefix) {
    ContextSettings settings;
    // With this prefix, a parameter reads APPX_ followed by its upper-cased name.
    settings.auto_envvar_prefix = "APPX";
    auto command = make_command();
    {
        EnvVar name("APPX_NAME", "from-env");
        // A repeatable option splits the value on whitespace, so " p  q " gives ['p', 'q'].
        EnvVar tags("APPX_TAG", " p  q ");
        // An empty value counts as unset, so count stays None.
        EnvVar empty("APPX_COUNT", "");
        EXPECT_EQ(run(*command, {"a"}, settings),
                  "{'name': 'from-env', 'verbose': False, 'debug': False, 'tag': ['p', 'q'], "
                  "'count': None, 'src': 'a'}");
        // A command-line value wins over the environment.
        EXPECT_EQ(run(*command, {"--name", "cli", "a"}, settings).substr(0, 15), "{'name': 'cli',");
    }
    // The inner variables were unset when their scope ended, so only this bad boolean is set.
    EnvVar bad("APPX_VERBOSE", "maybe");
    EXPECT_EQ(run(*command, {"a"}, settings),
              "error: Invalid value for '-v' / '--verbose' (from environment variable "
              "APPX_VERBOSE): 'maybe' is not a valid boolean.");
    // Without a prefix the environment is not read.
    EXPECT_EQ(run(*command, {"a"}).substr(0, 29), "{'name': None, 'verbose': Fal");
}

TEST(ParserTest, EagerOptionsRunFirstInCommandLineOrderThenDefaults) {
    std::vector<std::string> calls;
    const auto record = [&](const std::string& what) {
        OptionSettings s;
        s.is_flag = true;
        s.is_eager = what != "late";
        // Records each call and returns the value unchanged.
        s.callback = [&calls, what](Context&, const Parameter&, const Value& v) {
            calls.push_back(what + "=" + v.str());
            return v;
        };
        return std::make_shared<Option>(std::vector<std::string>{"--" + what}, s);
    };
    CommandSettings s;
    s.name = "cmd";
    s.params = {record("late"), record("a"), record("b"), record("c")};
    Command command(std::move(s));
    command.main({"--late", "--c", "--a"}, "prog");
    // Eager options run first, the given ones in command-line order (c, then a), then the eager
    // one that was not given with its default (b); the non-eager late runs last.
    EXPECT_EQ(calls, (std::vector<std::string>{"c=True", "a=True", "b=False", "late=True"}));
}

struct GroupFixture : ::testing::Test {
    GroupFixture() {
        CommandSettings s;
        s.name = "prog";
        s.help = "A tool.";
        s.epilog = "The end.";
        OptionSettings flag;
        flag.is_flag = true;
        s.params = {std::make_shared<Option>(std::vector<std::string>{"-q", "--quiet"}, flag)};
        // Records the group's quiet value and the name of the chosen subcommand.
        s.callback = [this](Context& ctx, Map kwargs) -> Value {
            group_saw = kwargs.at("quiet").repr() + " " + ctx.invoked_subcommand;
            return {};
        };
        group = std::make_unique<Group>(std::move(s));
        group->add_command(make_command("zeta"));
        CommandSettings alpha;
        alpha.name = "alpha";
        alpha.help = "Do the first thing. And more.";
        alpha.callback = [](Context& ctx, Map) -> Value { return ctx.command_path(); };
        group->add_command(std::make_unique<Command>(std::move(alpha)));
        settings.help_printer = [this](const std::string& text, std::optional<bool>) {
            printed += text;
        };
    }

    // Every usage error must carry exit code 2; "no error" comes back when main returns normally.
    std::string render_error(const std::vector<std::string>& args) {
        try {
            group->main(args, "prog", settings);
        } catch (const UsageError& e) {
            EXPECT_EQ(e.exit_code(), 2);
            return e.render();
        }
        return "no error";
    }

    std::unique_ptr<Group> group;
    ContextSettings settings;
    std::string printed;
    std::string group_saw;
};

TEST_F(GroupFixture, GroupOptionsStandBeforeTheCommandName) {
    EXPECT_EQ(run(*group, {"-q", "alpha"}, settings), "'prog alpha'");
    EXPECT_EQ(group_saw, "True alpha");
    // After the command name, -q belongs to alpha, which has no such option.
    EXPECT_EQ(run(*group, {"alpha", "-q"}, settings), "error: No such option: -q");
    // After "--", the -q reaches zeta as its src.
    EXPECT_EQ(run(*group, {"zeta", "--", "-q"}, settings).substr(0, 14), "{'name': None,");
}

TEST_F(GroupFixture, UsageErrorsShowUsageHintAndMessage) {
    EXPECT_EQ(render_error({"nope"}),
              "Usage: prog [OPTIONS] COMMAND [ARGS]...\n"
              "Try 'prog --help' for help.\n\n"
              "Error: No such command 'nope'.");
    EXPECT_EQ(render_error({"-q"}),
              "Usage: prog [OPTIONS] COMMAND [ARGS]...\n"
              "Try 'prog --help' for help.\n\n"
              "Error: Missing command.");
    // The command's own usage, not the group's, for its arguments.
    EXPECT_EQ(render_error({"zeta"}),
              "Usage: prog zeta [OPTIONS] SRC\n"
              "Try 'prog zeta --help' for help.\n\n"
              "Error: Missing argument 'SRC'.");
    EXPECT_EQ(group_saw, "False zeta") << "the group's function runs before the command is parsed";
}

TEST_F(GroupFixture, HelpPagesAndExit) {
    // --help is eager, so help is printed and 0 returned before the unknown "nope" is looked up.
    EXPECT_EQ(group->main({"--help", "nope"}, "prog", settings), Value(0));
    // alpha's short help is its first sentence, zeta has no help so its line is bare, and the
    // option column is as wide as "-q, --quiet".
    EXPECT_EQ(printed,
              "Usage: prog [OPTIONS] COMMAND [ARGS]...\n"
              "\n"
              "  A tool.\n"
              "\n"
              "Options:\n"
              "  -q, --quiet\n"
              "  --help       Show this message and exit.\n"
              "\n"
              "Commands:\n"
              "  alpha  Do the first thing.\n"
              "  zeta\n"
              "\n"
              "  The end.");
    printed.clear();
    EXPECT_EQ(group->main({}, "prog", settings), Value(0)) << "no arguments shows help";
    EXPECT_EQ(printed.substr(0, 12), "Usage: prog ");
    printed.clear();
    EXPECT_EQ(group->main({"zeta", "--help"}, "prog", settings), Value(0));
    EXPECT_EQ(printed,
              "Usage: prog zeta [OPTIONS] SRC\n"
              "\n"
              "Options:\n"
              "  --name TEXT\n"
              "  -v, --verbose\n"
              "  -d, --debug / --no-debug\n"
              "  --tag TEXT\n"
              "  -n, --count INTEGER\n"
              "  --help                    Show this message and exit.");
}

TEST(ParserTest, HelpWithoutColoursWhenTheContextSaysSo) {
    CommandSettings s;
    s.name = "cmd";
    s.help = "A \x1b[1mbold\x1b[0m claim.";
    Command command(std::move(s));
    // nullopt leaves the help's escape codes in place; false strips them.
    for (const std::optional<bool> color : {std::optional<bool>(), std::optional<bool>(false)}) {
        ContextSettings settings;
        settings.color = color;
        // No help_printer is set, so help goes to standard output and is captured there.
        testing::internal::CaptureStdout();
        command.main({"--help"}, "cmd", settings);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_THAT(out, HasSubstr(color == false ? "  A bold claim.\n"
                                                  : "  A \x1b[1mbold\x1b[0m claim.\n"));
    }
}

TEST(HelpFormatterTest, WidthFollowsTerminalWithinLimits) {
    struct Case {
        std::optional<int> terminal, max_width;
        int width;
    };
    // The width is the smaller of terminal and maximum less two, with 80 when no maximum is given
    // and 50 as the lowest: 200 and 110 give 108, 60 and 58 give 56, 40 gives 50, and 120 with no
    // maximum gives 78.
    const Case cases[] = {{std::nullopt, std::nullopt, 78},
                          {200, 110, 108},
                          {60, 58, 56},
                          {40, 110, 50},
                          {120, std::nullopt, 78}};
    for (const auto& c : cases) EXPECT_EQ(HelpFormatter(c.terminal, c.max_width).width(), c.width);
}

TEST(HelpFormatterTest, DefinitionListsWrapAndPushLongNamesDown) {
    HelpFormatter f(60, 60);  // width 58
    f.indent();
    // With indent 2 and col_max 20, text starts at column 2 + 20 + 2 = 24, leaving 58 - 24 = 34
    // columns; the long name exceeds 20 characters, so its text moves to the next line.
    f.write_dl({{"-a", "short"},
                {"--a-very-long-option-name-indeed", "goes below"},
                {"-b", "a text long enough that it has to be wrapped onto a second line of help"}},
               20);
    // The first column is as wide as its widest entry up to `col_max`.
    EXPECT_EQ(f.getvalue(),
              "  -a                    short\n"
              "  --a-very-long-option-name-indeed\n"
              "                        goes below\n"
              "  -b                    a text long enough that it has to\n"
              "                        be wrapped onto a second line of\n"
              "                        help\n");
}

TEST(HelpFormatterTest, WrapText) {
    struct Case {
        std::string text;
        int width;
        bool paragraphs;
        std::string expected;
    };
    // A word longer than the width is cut every 5 characters. In paragraph mode the lines of a
    // paragraph are joined while its leading indent is kept, and a paragraph opened by a \b line
    // is kept as written with that line dropped.
    const Case cases[] = {
        {"one two three four", 9, false, "one two\nthree\nfour"},
        {"abcdefghijkl", 5, false, "abcde\nfghij\nkl"},
        {"first para\ncontinues\n\n  second\n  indented", 40, true,
         "first para continues\n\n  second indented"},
        {"\b\nkeep  this\n   as is\n\nwrap   me", 40, true, "keep  this\n   as is\n\nwrap me"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap_text(c.text, c.width, "", "", c.paragraphs), c.expected) << c.text;
    // The first indent precedes the first line, the second every later line.
    EXPECT_EQ(wrap_text("a b c", 5, "> ", "  "), "> a b\n  c");
}

TEST(HelpFormatterTest, ShortHelp) {
    // Short help is the first sentence, or the whole text without a period, and only the first
    // paragraph is used. Past a limit of 14 it is cut at a word and "..." is added: "one two..."
    // is 10 characters, while "one two three..." would be 16.
    EXPECT_EQ(make_default_short_help("Extract things. Then more."), "Extract things.");
    EXPECT_EQ(make_default_short_help("Raise test exception"), "Raise test exception");
    EXPECT_EQ(make_default_short_help("one two three four five", 14), "one two...");
    EXPECT_EQ(make_default_short_help("Para one\n\nPara two."), "Para one");
    EXPECT_EQ(make_default_short_help(""), "");
}

TEST(PathTypeTest, ExistenceAndKind) {
    namespace fs = std::filesystem;
    const valdex::testing::TempDir tmp;
    const fs::path dir = tmp.path();
    const fs::path file = dir / "f.txt";
    std::ofstream(file) << "x";
    const fs::path missing = dir / "missing";

    // As the cases show, the three flags require existence, accept files and accept directories; a
    // missing path passes unless existence is required.
    const PathType file_type(false, true, false), dir_type(false, false, true),
        existing_file(true, true, false), existing_dir(true, false, true);
    struct Case {
        const PathType* type;
        fs::path path;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {&file_type, file, ""},
        {&file_type, missing, ""},
        {&file_type, dir, "File '" + dir.string() + "' is a directory."},
        {&dir_type, dir, ""},
        {&dir_type, missing, ""},
        {&dir_type, file, "Directory '" + file.string() + "' is a file."},
        {&existing_file, missing, "File '" + missing.string() + "' does not exist."},
        {&existing_dir, missing, "Directory '" + missing.string() + "' does not exist."},
        {&existing_dir, dir, ""},
        {&dir_type, "", "Directory path is empty."},
    };
    for (const auto& c : cases) {
        ArgumentSettings s;
        s.type = c.type;
        CommandSettings cs;
        cs.name = "cmd";
        cs.params = {std::make_shared<Argument>("dest_dir", s)};
        cs.callback = echo_kwargs();
        Command command(std::move(cs));
        // Each case builds a one-argument command, so the error names DEST_DIR.
        const std::string out = run(command, {c.path.string()});
        if (c.error.empty()) {
            EXPECT_EQ(out, "{'dest_dir': " + Value(c.path).repr() + "}");
        } else {
            EXPECT_EQ(out, "error: Invalid value for 'DEST_DIR': " + c.error);
        }
    }
    fs::remove_all(dir);
}

TEST(ParserTest, MalformedDeclarationsAreRefused) {
    // Words without a leading dash are parameter names, and two of them are refused; "--" alone
    // and a dashed argument name are refused as well.
    EXPECT_THROW(Option({"name", "other"}), std::invalid_argument);
    EXPECT_THROW(Option({"--"}), std::invalid_argument);
    EXPECT_THROW(Argument("-x"), std::invalid_argument);
    // Dashes become underscores, the long name is chosen over the short one, and a bare word sets
    // the name outright.
    EXPECT_EQ(Option({"--log-file"}).name(), "log_file");
    EXPECT_EQ(Option({"-h", "--help"}).name(), "help");
    EXPECT_EQ(Option({"-x", "--long", "explicit"}).name(), "explicit");
}

}  // namespace
}  // namespace brix::cmdline::parser
