// The names a logging configuration can reach, and nothing else: factories
// that build filters, formatters and handlers from named arguments, streams
// (ext://sys.stdout) and values (ext://Brix.Logging.level). A configuration
// file can never reach arbitrary code or objects, only what is registered.
//
// Registered from the start: the factories "logging.Filter",
// "logging.Formatter", "logging.StreamHandler", "logging.FileHandler",
// "logging.NullHandler", "logging.handlers.RotatingFileHandler" and
// "logging.handlers.TimedRotatingFileHandler"; the program's own
// "Brix.Logging.AddColorLevelNameFilter", "Brix.Logging.StripAnsiFilter",
// "Brix.Logging.AddLoggerNameShortcutFilter",
// "Brix.Logging.AddLoggingScopeIndentFilter",
// "Brix.Logging.PreciseTimeFormatter", "Brix.Logging.PrefixedFormatter",
// "Brix.Logging.RotatingBz2FileHandler" and
// "Brix.Logging.TimedRotatingFileHandler" (their arguments are their
// constructors' parameters, by the names a configuration uses: `maxBytes`,
// `backupCount`, `atTime`...; a configuration's `maxBytes` is 0 or from
// 1000 to 2^31 - 1, its `backupCount` at most 10,000, its `interval` ten
// years at most); the streams "sys.stdout" and "sys.stderr";
// the value "Brix.Logging.level" (the global level's name); the line
// processor "Brix.Logging.strip_ansi" (removes colours from rotated files).
#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "brix/logging/compressors.h"
#include "brix/logging/filter.h"
#include "brix/logging/formatter.h"
#include "brix/logging/handler.h"
#include "brix/value/value.h"

namespace brix::logging {

using FilterFactory = std::function<std::shared_ptr<Filter>(const brix::Map& args)>;
using FormatterFactory = std::function<std::shared_ptr<Formatter>(const brix::Map& args)>;
using HandlerFactory = std::function<std::shared_ptr<Handler>(const brix::Map& args)>;

// One registered factory: exactly one member is set.
struct FactoryEntry {
    FilterFactory filter;
    FormatterFactory formatter;
    HandlerFactory handler;
};

// Registers (or replaces) the factory `name`; what it builds (filter,
// formatter or handler) follows from the result type of `factory`, which
// takes the configuration entry's named arguments.
template <typename F>
void register_factory(std::string name, F factory);
// The entry for `factory`, its kind following from its result type.
template <typename F>
FactoryEntry make_factory_entry(F factory);
void register_factory_entry(std::string name, FactoryEntry entry);
// Registers (or replaces) the stream `name`; it must outlive its use.
void register_stream(std::string name, std::ostream& stream);
// Registers (or replaces) a value computed when a configuration is applied.
void register_value(std::string name, std::function<brix::Value()> value);
// Registers (or replaces) a line processor for rotated log files.
void register_line_processor(std::string name, LineProcessor processor);

// Look-ups by registered name (without "ext://"); nothing when unknown.
std::optional<FactoryEntry> find_factory(std::string_view name);
std::optional<StreamSource> find_stream(std::string_view name);
std::optional<brix::Value> find_value(std::string_view name);
LineProcessor find_line_processor(std::string_view name);

// Typed access to a factory's named arguments, with errors that name the
// argument and the factory. Call `finish` last: it refuses unused arguments.
class NamedArgs {
  public:
    NamedArgs(const brix::Map& args, std::string factory_name);

    std::optional<brix::Value> value(std::string_view key);
    std::optional<std::string> text(std::string_view key);
    std::string text(std::string_view key, std::string_view fallback);
    std::string required_text(std::string_view key);
    std::optional<std::int64_t> integer(std::string_view key);
    // An integer from `min` to `max`.
    std::optional<int> integer(std::string_view key, int min, int max);
    // An integer from `min` to `max`, or `off` (the value that turns a
    // feature off, such as a size limit of 0).
    std::optional<int> integer_or(std::string_view key, int off, int min, int max);
    bool flag(std::string_view key, bool fallback);
    // A required file name (text or path).
    std::filesystem::path path(std::string_view key);
    // A stream given as "ext://NAME"; `fallback` when the argument is absent.
    StreamSource stream(std::string_view key, StreamSource fallback);
    // Takes a formatter's options besides its format: `datefmt`, `style`
    // ("%", "{" or "$"), `validate` and `defaults` (a mapping).
    FormatOptions format_options();
    // Throws brix::ValueError naming every argument that was not used.
    void finish() const;

  private:
    std::optional<int> bounded_integer(std::string_view key, int min, int max,
                                       std::optional<int> off);
    [[noreturn]] void missing(std::string_view key) const;
    [[noreturn]] void wrong_type(std::string_view key, const brix::Value& value,
                                 std::string_view expected) const;

    const brix::Map& args_;
    std::string factory_name_;
    std::vector<std::string> used_;
};

template <typename F>
FactoryEntry make_factory_entry(F factory) {
    using Result = std::invoke_result_t<F&, const brix::Map&>;
    FactoryEntry entry;
    if constexpr (std::is_convertible_v<Result, std::shared_ptr<Handler>>) {
        entry.handler = std::move(factory);
    } else if constexpr (std::is_convertible_v<Result, std::shared_ptr<Formatter>>) {
        entry.formatter = std::move(factory);
    } else {
        static_assert(std::is_convertible_v<Result, std::shared_ptr<Filter>>,
                      "a factory builds a shared_ptr to a Filter, Formatter or Handler");
        entry.filter = std::move(factory);
    }
    return entry;
}

template <typename F>
void register_factory(std::string name, F factory) {
    register_factory_entry(std::move(name), make_factory_entry(std::move(factory)));
}

}  // namespace brix::logging
