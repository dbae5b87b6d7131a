/*
 * Builds the table of factories that configurations name. Each entry wraps a lambda that reads its
 * arguments from the configuration map through a fresh NamedArgs, builds the object, and then
 * calls finish, which refuses any argument left unread. size_rotating and timed_rotation gather
 * the argument sets shared by the program's handlers and the facility's handlers, and apply the
 * numeric bounds before any handler sees them.
 */
#include "brix/logging/program_factories.h"

#include <limits>

#include "brix/logging/prefixed_formatter.h"
#include "brix/logging/record_filters.h"
#include "brix/logging/rotating_bz2_file_handler.h"
#include "brix/logging/timed_rotating_file_handler.h"

namespace brix::logging {
namespace {

constexpr int MAX_INT = std::numeric_limits<int>::max();
// Bounds of what a configuration may ask of a rotating handler. Each size
// rotation moves every backup up by one, and a limit below a few records
// rotates at nearly every record: more backups, or a smaller limit, only
// make each record slower without keeping anything useful.
constexpr int MAX_BACKUP_COUNT = 10'000;
constexpr int MIN_MAX_BYTES = 1000;

// A factory that reads its arguments through NamedArgs, which then refuses
// any argument it did not use.
template <typename F>
std::pair<std::string, FactoryEntry> entry(std::string name, F factory) {
    // The lambda copies name when it is built, before name is moved into the returned pair, so it
    // keeps its own copy.
    auto build = [name, factory](const brix::Map& map) {
        NamedArgs args(map, name);
        auto built = factory(args);
        // finish runs only once the factory has returned; when the factory throws, the
        // unused-argument check never happens.
        args.finish();
        return built;
    };
    return {std::move(name), make_factory_entry(std::move(build))};
}

// A size-rotating handler of type H from the arguments both kinds share.
template <typename H>
std::shared_ptr<H> size_rotating(NamedArgs& args) {
    auto filename = args.path("filename");
    auto mode = args.text("mode", "a");
    // An absent maxBytes becomes 0 through value_or, and is then widened to an unsigned 64-bit
    // limit for the handler.
    const auto limit = args.integer_or("maxBytes", 0, MIN_MAX_BYTES, MAX_INT).value_or(0);
    // backupCount is held to 0..MAX_BACKUP_COUNT and becomes 0 when absent.
    const int backups = args.integer("backupCount", 0, MAX_BACKUP_COUNT).value_or(0);
    auto encoding = args.text("encoding");
    const bool delay = args.flag("delay", false);
    return std::make_shared<H>(filename, mode, static_cast<std::uint64_t>(limit), backups, encoding,
                               delay);
}

// The arguments of the facility's time-rotating handler.
handlers::TimedRotation timed_rotation(NamedArgs& args) {
    handlers::TimedRotation rotation;
    // when defaults to "h" and interval to 1; the interval's lower bound of 1 keeps a zero
    // interval out.
    rotation.when = args.text("when", "h");
    rotation.interval = args.integer("interval", 1, MAX_INT).value_or(1);
    rotation.backup_count = args.integer("backupCount", 0, MAX_BACKUP_COUNT).value_or(0);
    rotation.encoding = args.text("encoding");
    rotation.delay = args.flag("delay", false);
    rotation.utc = args.flag("utc", false);
    // atTime is parsed only when given; otherwise rotation.at_time keeps its default.
    if (auto at_time = args.text("atTime")) rotation.at_time = parse_time_of_day(*at_time);
    return rotation;
}

}  // namespace

// The names under "Brix.Logging." are the program's classes; those under "logging.handlers." are
// the facility's rotating handlers, here given the same bounded arguments.
std::vector<std::pair<std::string, FactoryEntry>> program_factories() {
    return {
        entry("Brix.Logging.AddColorLevelNameFilter",
              [](NamedArgs& args) {
                  // record_field is required, so a configuration without it fails while building;
                  // format defaults to "{}".
                  auto record_field = args.required_text("record_field");
                  auto format = args.text("format", "{}");
                  return std::make_shared<AddColorLevelNameFilter>(
                      std::move(record_field), std::move(format), args.text("name", ""));
              }),
        entry("Brix.Logging.StripAnsiFilter",
              [](NamedArgs& args) {
                  return std::make_shared<StripAnsiFilter>(args.text("name", ""));
              }),
        entry("Brix.Logging.AddLoggerNameShortcutFilter",
              [](NamedArgs& args) {
                  auto record_field = args.required_text("record_field");
                  auto prefix = args.text("prefix", "...");
                  auto name = args.text("name", "");
                  // part_count and max_size are passed on as optionals, empty when absent and
                  // non-negative when given.
                  auto part_count = args.integer("part_count", 0, MAX_INT);
                  auto max_size = args.integer("max_size", 0, MAX_INT);
                  return std::make_shared<AddLoggerNameShortcutFilter>(
                      std::move(record_field), std::move(prefix), std::move(name), part_count,
                      max_size);
              }),
        entry("Brix.Logging.AddLoggingScopeIndentFilter",
              [](NamedArgs& args) {
                  auto indent = args.required_text("indent");
                  auto record_field = args.required_text("record_field");
                  return std::make_shared<AddLoggingScopeIndentFilter>(
                      std::move(indent), std::move(record_field), args.text("name", ""));
              }),
        entry("Brix.Logging.PreciseTimeFormatter",
              [](NamedArgs& args) {
                  // The options are read before format because the default format depends on their
                  // style.
                  FormatOptions options = args.format_options();
                  auto format = args.text("format", default_format(options.style));
                  return std::make_shared<PreciseTimeFormatter>(std::move(format),
                                                                std::move(options));
              }),
        entry("Brix.Logging.PrefixedFormatter",
              [](NamedArgs& args) {
                  // format and prefix stay empty optionals when absent, so the constructor
                  // supplies the default format and an empty prefix.
                  auto format = args.text("format");
                  auto prefix = args.text("prefix");
                  auto indent = args.text("indent", "");
                  const bool color = args.flag("color", true);
                  return std::make_shared<PrefixedFormatter>(std::move(format), std::move(prefix),
                                                             std::move(indent), color,
                                                             args.format_options());
              }),
        entry("Brix.Logging.RotatingBz2FileHandler", size_rotating<RotatingBz2FileHandler>),
        entry("Brix.Logging.TimedRotatingFileHandler",
              [](NamedArgs& args) {
                  auto filename = args.path("filename");
                  auto compression = args.text("compression");
                  // An absent line_processor is resolved from an empty brix::Value rather than
                  // skipped.
                  auto line_processor =
                      resolve_line_processor(args.value("line_processor").value_or(brix::Value()));
                  // filename, compression and line_processor are read here and the rest by
                  // timed_rotation, all through one NamedArgs, so finish sees every name that was
                  // used.
                  auto rotation = timed_rotation(args);
                  return std::make_shared<TimedRotatingFileHandler>(filename, std::move(rotation),
                                                                    std::move(compression),
                                                                    std::move(line_processor));
              }),
        entry("logging.handlers.RotatingFileHandler", size_rotating<handlers::RotatingFileHandler>),
        entry("logging.handlers.TimedRotatingFileHandler",
              [](NamedArgs& args) {
                  // This handler reads no compression or line_processor, so finish refuses a
                  // configuration that gives them.
                  auto filename = args.path("filename");
                  return std::make_shared<handlers::TimedRotatingFileHandler>(filename,
                                                                              timed_rotation(args));
              }),
    };
}

}  // namespace brix::logging
