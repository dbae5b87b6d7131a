/*
 * Keeps one process-wide table of everything a logging configuration may name: factories, streams,
 * computed values and line processors, each in a map keyed by name and guarded by a single mutex.
 * The table is built on first use with the standard entries, then the program's own factories,
 * then the strip_ansi line processor; register_* calls later add or replace entries. The find_*
 * calls copy an entry out under the lock so the caller can use it after the lock is released.
 * NamedArgs gives factories typed access to their argument map, records each key it reads, and
 * finish() rejects whatever was never read.
 */
#include "brix/logging/registry.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "brix/errors/error.h"
#include "brix/logging/file_handler.h"
#include "brix/logging/global_settings.h"
#include "brix/logging/program_factories.h"
#include "brix/os/standard_streams.h"
#include "brix/text/strip_ansi.h"

namespace brix::logging {
namespace {

constexpr std::string_view EXT_PREFIX = "ext://";

struct Registry {
    Registry();

    std::mutex mutex;
    // std::less<> makes the comparator transparent, so the find_* functions can look up a
    // string_view without building a std::string.
    std::map<std::string, FactoryEntry, std::less<>> factories;
    std::map<std::string, StreamSource, std::less<>> streams;
    std::map<std::string, std::function<brix::Value()>, std::less<>> values;
    std::map<std::string, LineProcessor, std::less<>> line_processors;
};

void register_standard_entries(Registry& registry) {
    auto& f = registry.factories;
    f["logging.Filter"].filter = [](const brix::Map& map) {
        NamedArgs args(map, "logging.Filter");
        auto filter = std::make_shared<Filter>(args.text("name", ""));
        // finish() runs before the factory returns, so a misspelt or extra key fails the
        // configuration instead of being ignored.
        args.finish();
        return filter;
    };
    f["logging.Formatter"].formatter = [](const brix::Map& map) {
        NamedArgs args(map, "logging.Formatter");
        // The options are read first because the default format depends on the chosen style.
        FormatOptions options = args.format_options();
        auto format = args.text("format", default_format(options.style));
        auto formatter = std::make_shared<Formatter>(std::move(format), std::move(options));
        args.finish();
        return formatter;
    };
    f["logging.StreamHandler"].handler = [](const brix::Map& map) {
        NamedArgs args(map, "logging.StreamHandler");
        auto handler =
            std::make_shared<StreamHandler>(args.stream("stream", brix::os::standard_error));
        args.finish();
        return handler;
    };
    f["logging.FileHandler"].handler = [](const brix::Map& map) {
        NamedArgs args(map, "logging.FileHandler");
        auto filename = args.path("filename");
        auto mode = args.text("mode", "a");
        auto encoding = args.text("encoding");
        const bool delay = args.flag("delay", false);
        // Arguments are checked before the FileHandler is built, so a bad key fails before any
        // file is opened.
        args.finish();
        return std::make_shared<FileHandler>(filename, mode, encoding, delay);
    };
    f["logging.NullHandler"].handler = [](const brix::Map& map) {
        // Reads no key, so any argument given to this factory makes finish() throw.
        NamedArgs(map, "logging.NullHandler").finish();
        return std::make_shared<NullHandler>();
    };
    // Built only when a handler first writes to them.
    registry.streams["sys.stdout"] = brix::os::standard_output;
    registry.streams["sys.stderr"] = brix::os::standard_error;
    // Computed at each look-up, so it reports the global level at the moment a configuration is
    // applied rather than at start-up.
    registry.values["Brix.Logging.level"] = [] { return brix::Value(level()); };
}

Registry::Registry() {
    register_standard_entries(*this);
    // Assigned after the standard entries, so a program factory with the same name replaces the
    // standard one.
    for (auto& [name, entry] : program_factories()) factories[name] = std::move(entry);
    line_processors["Brix.Logging.strip_ansi"] = [](std::string_view line) {
        return text::strip_ansi(line);
    };
}

// Never destroyed: it holds nothing to release at exit, so tearing it down
// would only lengthen each run.
Registry& registry() {
    // Initialising a function-local static happens only once, even when the first calls come from
    // several threads.
    static Registry& instance = *new Registry;
    return instance;
}

}  // namespace

void register_factory_entry(std::string name, FactoryEntry entry) {
    std::lock_guard lock(registry().mutex);
    registry().factories[std::move(name)] = std::move(entry);
}

void register_stream(std::string name, std::ostream& stream) {
    std::lock_guard lock(registry().mutex);
    // The lambda holds a reference, not a copy, of the stream.
    registry().streams[std::move(name)] = [&stream]() -> std::ostream& { return stream; };
}

void register_value(std::string name, std::function<brix::Value()> value) {
    std::lock_guard lock(registry().mutex);
    registry().values[std::move(name)] = std::move(value);
}

void register_line_processor(std::string name, LineProcessor processor) {
    std::lock_guard lock(registry().mutex);
    registry().line_processors[std::move(name)] = std::move(processor);
}

std::optional<FactoryEntry> find_factory(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().factories.find(name);
    if (it == registry().factories.end()) return std::nullopt;
    // Returns a copy, so replacing the entry later does not change a factory a caller already
    // holds.
    return it->second;
}

std::optional<StreamSource> find_stream(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().streams.find(name);
    if (it == registry().streams.end()) return std::nullopt;
    return it->second;
}

// The function is copied under the lock and called after releasing it, so a value function that
// itself uses the registry does not block on the non-recursive mutex.
std::optional<brix::Value> find_value(std::string_view name) {
    std::function<brix::Value()> compute;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().values.find(name);
        if (it == registry().values.end()) return std::nullopt;
        compute = it->second;
    }
    return compute();
}

LineProcessor find_line_processor(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().line_processors.find(name);
    // Unknown names give an empty processor (nullptr) rather than an empty optional.
    return it == registry().line_processors.end() ? nullptr : it->second;
}

NamedArgs::NamedArgs(const brix::Map& args, std::string factory_name)
    : args_(args), factory_name_(std::move(factory_name)) {}

std::optional<brix::Value> NamedArgs::value(std::string_view key) {
    // Marks the key as used whenever it is present, even with a null value, so finish() accepts a
    // null argument.
    const brix::Value* found = args_.find(brix::Value(key));
    if (!found) return std::nullopt;
    used_.emplace_back(key);
    return *found;
}

std::optional<std::string> NamedArgs::text(std::string_view key) {
    auto found = value(key);
    // A null value counts as absent, so the fallback overload returns its fallback for it.
    if (!found || found->is_null()) return std::nullopt;
    if (!found->is_text()) wrong_type(key, *found, "a text");
    return found->as_text();
}

std::string NamedArgs::text(std::string_view key, std::string_view fallback) {
    return text(key).value_or(std::string(fallback));
}

std::string NamedArgs::required_text(std::string_view key) {
    auto found = text(key);
    // missing() never returns, so dereferencing `found` below only happens when a text was given.
    if (!found) missing(key);
    return *found;
}

std::optional<int> NamedArgs::integer(std::string_view key, int min, int max) {
    return bounded_integer(key, min, max, std::nullopt);
}

std::optional<int> NamedArgs::integer_or(std::string_view key, int off, int min, int max) {
    return bounded_integer(key, min, max, off);
}

// A value equal to `off` skips the range check. For integer_or("maxBytes", 0, 1000, 2147483647), 0
// and 5000 pass, while 500 throws with "must be 0 or an integer from 1000 to 2147483647". `given`
// is non-null whenever `found` is set, since both come from the same key.
std::optional<int> NamedArgs::bounded_integer(std::string_view key, int min, int max,
                                              std::optional<int> off) {
    const brix::Value* given = args_.find(brix::Value(key));
    auto found = integer(key);
    if (found && found != off && (*found < min || *found > max)) {
        const std::string range =
            "an integer from " + std::to_string(min) + " to " + std::to_string(max);
        wrong_type(key, *given, off ? std::to_string(*off) + " or " + range : range);
    }
    // The narrowing cast cannot lose digits: the value is either `off` or inside [min, max], both
    // of which are int.
    return found ? std::optional<int>(static_cast<int>(*found)) : std::nullopt;
}

std::optional<std::int64_t> NamedArgs::integer(std::string_view key) {
    auto found = value(key);
    if (!found || found->is_null()) return std::nullopt;
    if (!found->is_int()) wrong_type(key, *found, "an integer");
    return found->as_int();
}

bool NamedArgs::flag(std::string_view key, bool fallback) {
    auto found = value(key);
    // Absent and null both yield the fallback; any non-boolean throws.
    if (!found || found->is_null()) return fallback;
    if (!found->is_bool()) wrong_type(key, *found, "true or false");
    return found->as_bool();
}

std::filesystem::path NamedArgs::path(std::string_view key) {
    auto found = value(key);
    // Unlike text(), a null value is not treated as absent: it falls through to wrong_type, as
    // does an empty text.
    if (!found) missing(key);
    if (found->is_path()) return found->as_path();
    if (!found->is_text() || found->as_text().empty()) wrong_type(key, *found, "a file name");
    return std::filesystem::path(found->as_text());
}

StreamSource NamedArgs::stream(std::string_view key, StreamSource fallback) {
    auto found = value(key);
    if (!found || found->is_null()) return fallback;
    if (found->is_text() && found->as_text().starts_with(EXT_PREFIX)) {
        if (auto source =
                find_stream(std::string_view(found->as_text()).substr(EXT_PREFIX.size()))) {
            return std::move(*source);
        }
    }
    wrong_type(key, *found, "a registered stream such as 'ext://sys.stdout'");
}

// Gathers every key never read through value(), quoted and joined by ", ", and throws once for all
// of them; a key that is not text is compared by its str() form.
void NamedArgs::finish() const {
    std::string unused;
    for (const auto& entry : args_) {
        const std::string key = entry.key.is_text() ? entry.key.as_text() : entry.key.str();
        if (std::find(used_.begin(), used_.end(), key) != used_.end()) continue;
        if (!unused.empty()) unused += ", ";
        unused += brix::quote_text(key);
    }
    if (!unused.empty()) {
        throw brix::ValueError("unexpected argument " + unused + " for '" + factory_name_ + "'");
    }
}

FormatOptions NamedArgs::format_options() {
    FormatOptions options;
    options.datefmt = text("datefmt");
    if (const auto style = value("style"); style && !style->is_null()) {
        // The style is checked against the three symbols before format_style sees it.
        if (!style->is_text() ||
            (style->as_text() != "%" && style->as_text() != "{" && style->as_text() != "$"))
            wrong_type("style", *style, "'%', '{' or '$'");
        options.style = format_style(style->as_text());
    }
    // Validation is on unless the configuration gives false.
    options.validate = flag("validate", true);
    if (const auto defaults = value("defaults"); defaults && !defaults->is_null()) {
        if (!defaults->is_map()) wrong_type("defaults", *defaults, "a mapping of field values");
        options.defaults = defaults->as_map();
    }
    return options;
}

void NamedArgs::missing(std::string_view key) const {
    throw brix::ValueError("'" + factory_name_ + "' needs the argument '" + std::string(key) + "'");
}

void NamedArgs::wrong_type(std::string_view key, const brix::Value& value,
                           std::string_view expected) const {
    // The message ends with the offending value's repr().
    throw brix::ValueError("argument '" + std::string(key) + "' of '" + factory_name_ +
                           "' must be " + std::string(expected) + ", not " + value.repr());
}

}  // namespace brix::logging
