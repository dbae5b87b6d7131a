/*
 * Defines valdex-pack's command on the brix command-line framework and turns its parsed values
 * into PackOptions for pack(). pack_command builds the command on first call, and run_pack decides
 * the console styles and runs it under cli_main, which calls pack_from_command_line with the
 * parsed keyword values. A version is checked twice by the same parse: AppVersionType refuses bad
 * text while parsing, and the callback turns the accepted text into an AppVersion. Exceptions go
 * to a user-error handler logging under the program name followed by ".exception".
 */
#include "tools/pack/pack_command.h"

#include <charconv>
#include <memory>

#include "brix/cmdline/console_help.h"
#include "brix/cmdline/option.h"
#include "brix/cmdline/parser/errors.h"
#include "brix/handling/cli_main.h"
#include "brix/handling/handle_user_error.h"
#include "brix/logging/adapter.h"
#include "qv/echo.h"
#include "qv/echo_indent.h"
#include "qv/terminal.h"
#include "tools/pack/packer.h"
#include "valdex/build_config.h"
#include "valdex/manifest/manifest.h"

namespace valdex::pack {

namespace {

namespace cmd = brix::cmdline;
namespace parser = brix::cmdline::parser;

constexpr const char* PACK_HELP =
    "Packs every file below SRC_DIR into an archive and a manifest under "
    "OUT_DIR/.valdex/_velnor/, beside a copy of the valdex program; with --bundle, writes one "
    "self-contained installer OUT_DIR/valdex instead.";

// Reads one version part as a non-negative decimal that must fill the whole text. "5x" stops early
// and "-1" parses but is negative, so both throw, as an empty part does, quoting the full version;
// "2.x" fails on its minor part.
std::int64_t version_number(const std::string& text, const std::string& version) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        throw brix::ValueError(brix::quote_text(version) +
                               " is not a version: expected MAJOR.MINOR[.LABEL]");
    return value;
}

// A product version as parse_app_version reads it; the value stays text.
class AppVersionType : public parser::ParamType {
  public:
    std::string name() const override { return "version"; }
    std::string metavar() const override { return "VERSION"; }
    // Parses only to validate: a ValueError becomes the framework's BadParameter with a closing
    // period, and the raw text is returned unchanged, so the callback parses it again.
    brix::Value convert(const brix::Value& raw, const parser::Parameter& param,
                        const parser::Context* ctx) const override {
        try {
            parse_app_version(raw.str());
        } catch (const brix::ValueError& e) {
            throw parser::BadParameter(e.message() + ".", ctx, &param);
        }
        return raw.str();
    }
};

// Options store the address of their type, so both types are namespace-scope objects that outlive
// the command.
const AppVersionType APP_VERSION;
const parser::ChoiceType ARCHIVE_TYPE({"lzma", "zstd", "7zip"});

cmd::ParameterPtr argument(const std::string& name, const parser::ParamType& type) {
    parser::ArgumentSettings s;
    s.type = &type;
    return std::make_shared<parser::Argument>(name, s);
}

// A null type makes a flag, and its default is forced to false whatever default_value says, so an
// absent flag reads as false.
cmd::ParameterPtr option(const std::string& decl, const std::string& help,
                         const parser::ParamType* type, brix::Value default_value = {}) {
    cmd::OptionSettings s;
    s.help = help;
    s.type = type;
    s.default_value = std::move(default_value);
    s.is_flag = type == nullptr;
    if (s.is_flag) s.default_value = false;
    return std::make_shared<cmd::Option>(std::vector<std::string>{decl}, s);
}

cmd::ParameterPtr name_option() {
    cmd::OptionSettings s;
    s.help = "Application name in the manifest (default: Tessel).";
    s.metavar = "NAME";
    s.default_value = "Tessel";
    // --name "" is refused with "The name is empty."; any other text passes unchanged.
    s.callback = [](parser::Context& ctx, const parser::Parameter& param, const brix::Value& v) {
        if (v.str().empty()) throw parser::BadParameter("The name is empty.", &ctx, &param);
        return v;
    };
    return std::make_shared<cmd::Option>(std::vector<std::string>{"--name"}, s);
}

const brix::logging::CallableMsgLoggerAdapter& pack_logger() {
    // Made on the first call; later calls share it.
    static const auto logger = brix::logging::get_logger(PACK_PROG_NAME);
    return logger;
}

// Each call builds a new handler; the command's on_exception and the cli_main wrapper each get
// one, both logging to "valdex-pack.exception".
brix::handling::ExceptionHandler exception_hook() {
    return brix::handling::user_error_handler(
        brix::logging::get_logger(std::string(PACK_PROG_NAME) + ".exception"));
}

// Echoes (bold) and logs one line.
void info(const std::string& line) {
    pack_logger().info(line);
    qv::echo({line});
}

// Values are looked up by parameter name with dashes as underscores, so "--product-version" is
// read as "product_version".
brix::Value pack_from_command_line(cmd::Context& ctx, brix::Map kwargs) {
    PackOptions options;
    options.src_dir = kwargs.at("src_dir").as_path();
    options.out_dir = kwargs.at("out_dir").as_path();
    options.app_name = kwargs.at("name").str();
    // The text has passed the same parse in AppVersionType or is the valid default "1.0", so this
    // does not throw.
    options.app_version = parse_app_version(kwargs.at("product_version").str());
    const std::string type = kwargs.at("archive_type").str();
    options.archive_type = archive_type_named(type).value();  // one of ARCHIVE_TYPE's choices
    // Without --level, options.level stays unset and the archive type's preset applies. A given
    // level is checked here because its range depends on --archive-type: if the range is 1 to 19,
    // 20 gives "Invalid value for '--level': 20 is not in 1 to 19 for zstd." as a usage error.
    if (const brix::Value& level = kwargs.at("level"); !level.is_null()) {
        const LevelRange range = level_range(options.archive_type);
        const std::int64_t value = level.as_int();
        if (value < range.lowest || value > range.highest)
            throw parser::UsageError("Invalid value for '--level': " + std::to_string(value) +
                                         " is not in " + std::to_string(range.lowest) + " to " +
                                         std::to_string(range.highest) + " for " + type + ".",
                                     &ctx);
        options.level = static_cast<int>(value);
    }
    options.bundle = kwargs.at("bundle").truthy();
    options.follow_links = kwargs.at("follow_links").truthy();
    if (const brix::Value& program = kwargs.at("template"); !program.is_null())
        options.exe = program.as_path();

    // pack does all the work and throws brix::UserError for what the user can mend; the lines
    // below run only once it has returned.
    const PackResult result = pack(options);
    info("Packed " + std::to_string(result.files) + " files (" + std::to_string(result.bytes) +
         " bytes)");
    // The indent lasts until the function returns, so the detail lines sit under the summary. All
    // four labels are ten characters wide, so the paths start in one column.
    const qv::EchoIndentScope indent;
    const auto detail = [](const std::string& label, const std::filesystem::path& path) {
        pack_logger().info("%s %s", label, path);
        qv::echo({label, path.string()}, {.style = qv::Style()});
    };
    // Empty paths are skipped: pack clears the archive and manifest in bundle mode, so then only
    // the installer line shows.
    if (!result.archive.empty()) detail("archive:  ", result.archive);
    if (!result.manifest.empty()) detail("manifest: ", result.manifest);
    if (result.program) detail(options.bundle ? "installer:" : "program:  ", *result.program);
    return {};
}

}  // namespace

// "2.5 beta": dot at 1, next "." or " " at 3, so major "2", minor "5" and label "beta". With no
// second separator, second is npos, the length npos - first - 1 is huge and substr takes the rest,
// so "2.5" gives minor "5" and no label. A trailing separator, as in "2.5.", also gives no label.
AppVersion parse_app_version(const std::string& text) {
    const std::size_t first = text.find('.');
    if (first == std::string::npos)
        throw brix::ValueError(brix::quote_text(text) +
                               " is not a version: expected MAJOR.MINOR[.LABEL]");
    const std::size_t second = text.find_first_of(". ", first + 1);
    AppVersion version;
    version.major = version_number(text.substr(0, first), text);
    version.minor = version_number(text.substr(first + 1, second - first - 1), text);
    if (second != std::string::npos && second + 1 < text.size())
        version.patch = text.substr(second + 1);
    return version;
}

cmd::Command& pack_command() {
    // The immediately invoked lambda fills the settings once; as a function-local static, the
    // command is shared by later calls.
    static cmd::Command command([] {
        cmd::CommandSettings s;
        s.command.name = std::string(PACK_PROG_NAME);
        s.command.help = PACK_HELP;
        s.command.epilog = std::string(qv::CONSOLE_ENVIRONMENT_HELP);
        s.command.params = {
            argument("src_dir", cmd::EXISTING_DIR),
            argument("out_dir", cmd::DIR),
            name_option(),
            option("--product-version",
                   "Product version in the manifest: MAJOR.MINOR with an optional label after "
                   "a dot or a blank, as in 2.5, 2.5.1 or \"2.5 beta\" (default: 1.0).",
                   &APP_VERSION, "1.0"),
            option("--archive-type",
                   "lzma (xz-compressed tar, the default), zstd (zstd-compressed tar, several "
                   "times faster to install) or 7zip.",
                   &ARCHIVE_TYPE, "lzma"),
            option("--level",
                   "Compression level: 0 to 9 for lzma and 7zip (default 6), 1 to 19 for zstd "
                   "(default 19).",
                   &parser::INT),
            option("--bundle", "Write one self-contained installer file.", nullptr),
            option("--follow-links",
                   "Pack what a symbolic link in SRC_DIR leads to, when that is a file or a "
                   "folder inside SRC_DIR; without it, every link is refused.",
                   nullptr),
            option("--template",
                   "The valdex program to copy or bundle, taken as it is (default: the installed "
                   "one, else the one built for shipping beside valdex-pack). A Windows program "
                   "makes a payload for Windows: names that differ only in letter case are "
                   "refused then.",
                   &cmd::EXISTING_FILE),
        };
        s.command.help_option_names = {"-h", "--help"};
        s.command.callback = pack_from_command_line;
        cmd::use_console_help(s.command.context_settings);
        s.on_exception = exception_hook();
        // --version prints "valdex-pack (valdex) " followed by the build's VERSION.
        s.version = std::string(PACK_PROG_NAME) + " (valdex) " + std::string(VERSION);
        return s;
    }());
    return command;
}

int run_pack(const std::vector<std::string>& args) {
    // Styles are decided before the command runs, so help and error output already use them.
    qv::decide_console_styles();
    // cli_main runs the command, turns exceptions into reports through the handler and returns the
    // exit status.
    return brix::handling::cli_main([&] { pack_command().main(args, std::string(PACK_PROG_NAME)); },
                                    exception_hook());
}

}  // namespace valdex::pack
