/*
 * Parses valdex-pack's arguments by hand into PackOptions. It takes "--opt value" or "--opt=value"
 * and exactly two positionals. -h or --help gives an empty result, and every other problem throws
 * UsageError with a lower-case message. A version splits into MAJOR, MINOR and an optional label.
 */
#include "tools/pack/pack_options.h"

#include <charconv>

namespace valdex::pack {

namespace {
// A part counts only if the whole text is a non-negative decimal; "", "1a" and "-2" each throw,
// quoting the full version.
std::int64_t parse_number(const std::string& text, const std::string& version) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError("invalid version '" + version + "': expected MAJOR.MINOR[.PATCH]");
    return value;
}
}  // namespace

std::string usage_text() {
    return "usage: valdex-pack SRC_DIR OUT_DIR [options]\n"
           "\n"
           "Packs every file below SRC_DIR into an archive and a manifest under\n"
           "OUT_DIR/.valdex/_velnor/, beside a copy of the valdex program; with\n"
           "--bundle, writes one self-contained program file OUT_DIR/valdex instead.\n"
           "\n"
           "options:\n"
           "  --name NAME              application name in the manifest (default: Tessel)\n"
           "  --version VERSION        MAJOR.MINOR, optionally followed by '.' or ' ' and\n"
           "                           a patch label (default: 1.0)\n"
           "  --archive-type TYPE      lzma (xz-compressed tar, default) or 7zip\n"
           "  --bundle                 write the single-file installer\n"
           "  --exe PATH               the valdex program to copy or bundle\n"
           "                           (default: valdex beside valdex-pack)\n"
           "  -h, --help               show this text\n";
}

// "26.1.beta": dot at 2, next separator at 4, so major 26, minor 1 and label "beta". For "26.1"
// the npos arithmetic makes substr take the rest as the minor part.
AppVersion parse_app_version(const std::string& text) {
    const std::size_t first = text.find('.');
    if (first == std::string::npos)
        throw UsageError("invalid version '" + text + "': expected MAJOR.MINOR[.PATCH]");
    const std::size_t second = text.find_first_of(". ", first + 1);
    AppVersion version;
    version.major = parse_number(text.substr(0, first), text);
    version.minor = parse_number(text.substr(first + 1, second - first - 1), text);
    if (second != std::string::npos && second + 1 < text.size())
        version.patch = text.substr(second + 1);
    return version;
}

std::optional<PackOptions> parse_pack_arguments(const std::vector<std::string>& args) {
    PackOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inline_value;
        // Only long options split, at the first "=": "--name=a=b" gives option "--name" and value
        // "a=b". Short options and positionals keep any "=".
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inline_value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        // Takes the inline value, or else consumes the next argument even when it starts with "-",
        // so "--name --bundle" names the app "--bundle". At the end of the list it throws.
        const auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
            return args[++i];
        };
        // Help returns at once, so later arguments go unchecked; earlier ones have already been
        // checked.
        if (arg == "-h" || arg == "--help") return std::nullopt;
        if (arg == "--name") {
            options.app_name = value();
            if (options.app_name.empty()) throw UsageError("the application name is empty");
        } else if (arg == "--version") {
            options.app_version = parse_app_version(value());
        } else if (arg == "--archive-type") {
            const std::string type = value();
            if (type == "lzma")
                options.archive_kind = ArchiveKind::TarXz;
            else if (type == "7zip")
                options.archive_kind = ArchiveKind::SevenZip;
            else
                throw UsageError("invalid archive type '" + type + "': expected lzma or 7zip");
        } else if (arg == "--bundle" && !inline_value) {
            options.bundle = true;
        } else if (arg == "--exe") {
            options.exe = value();
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + args[i]);
        } else {
            positional.push_back(arg);
        }
    }
    // With three or more, the message names the third: "a b c" gives "unexpected argument 'c'".
    if (positional.size() != 2)
        throw UsageError(positional.size() < 2 ? "SRC_DIR and OUT_DIR are needed"
                                               : "unexpected argument '" + positional[2] + "'");
    options.src_dir = positional[0];
    options.out_dir = positional[1];
    return options;
}

}  // namespace valdex::pack
