#include "brix/logging/dict_config.h"

#include <algorithm>
#include <map>
#include <set>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "brix/logging/logger.h"
#include "brix/logging/registry.h"

namespace brix::logging {
namespace {

constexpr std::string_view EXT_PREFIX = "ext://";

// Returned by reference for an absent section, so it must outlive every call.
const brix::Map EMPTY_MAP;

// Text keys are used as they are; any other key, such as a number, goes through str().
std::string key_text(const brix::Value& key) {
    return key.is_text() ? key.as_text() : key.str();
}

// Where a value sits in the configuration: a chain of keys and list indexes
// through the callers' frames, spelled out only for a message.
struct Place {
    // The caller's frame; null only at the top, whose text is empty.
    const Place* parent = nullptr;
    const brix::Value* key = nullptr;  // null: a list item at `index`
    std::size_t index = 0;

    // Joins the chain from the top down: keys handlers and file with list index 2 give "handlers /
    // file / 2"; the top frame adds nothing, so no separator leads.
    std::string text() const {
        if (!parent) return {};
        std::string outer = parent->text();
        std::string inner = key ? key_text(*key) : std::to_string(index);
        return outer.empty() ? inner : outer + " / " + inner;
    }
};

// Replaces, in place, "ext://NAME" texts naming registered values; keeps
// those naming factories and streams for the factories to use; refuses
// unknown names.
void resolve_references(brix::Value& value, const Place& where) {
    if (value.is_text() && value.as_text().starts_with(EXT_PREFIX)) {
        const std::string_view name = std::string_view(value.as_text()).substr(EXT_PREFIX.size());
        // A registered value takes the text's place and is not itself searched for references.
        if (auto found = find_value(name)) {
            value = std::move(*found);
            return;
        }
        // Names of factories, streams and line processors stay as text, to be looked up by
        // whatever uses them.
        if (find_factory(name) || find_stream(name) || find_line_processor(name)) return;
        throw LoggingConfigError("unknown reference " + value.repr() + " at " + where.text());
    }
    if (value.is_list()) {
        brix::List& items = value.as_list();
        // Each child gets a Place pointing at this frame; it lives only while the recursive call
        // runs, which is all the message needs.
        for (std::size_t i = 0; i < items.size(); ++i)
            resolve_references(items[i], Place{&where, nullptr, i});
    } else if (value.is_map()) {
        for (auto& entry : value.as_map())
            resolve_references(entry.value, Place{&where, &entry.key});
    }
}

const brix::Map& section(const brix::Map& config, std::string_view key) {
    const brix::Value* found = config.find(brix::Value(key));
    // A missing or null section counts as empty.
    if (!found || found->is_null()) return EMPTY_MAP;
    if (!found->is_map()) {
        throw LoggingConfigError("'" + std::string(key) + "' must be a mapping, not " +
                                 found->repr());
    }
    return found->as_map();
}

std::vector<std::string> names_list(const brix::Value& value, std::string_view what) {
    std::vector<std::string> names;
    // A null value means no names; a list holding anything but text is refused whole.
    if (value.is_null()) return names;
    if (!value.is_list()) {
        throw brix::ValueError("'" + std::string(what) + "' must be a list of names, not " +
                               value.repr());
    }
    for (const auto& item : value.as_list()) {
        if (!item.is_text()) {
            throw brix::ValueError("'" + std::string(what) + "' must be a list of names, not " +
                                   value.repr());
        }
        names.push_back(item.as_text());
    }
    return names;
}

// The factory an entry names with "()" (or `class`, or `default_class`).
std::pair<std::string, FactoryEntry> take_factory(brix::Map& args, const char* default_class) {
    std::string name;
    brix::Value factory_name;
    // "()" wins over "class", and the key is erased so that the remaining entries are the
    // factory's own arguments.
    if (const auto* custom = args.find("()")) {
        factory_name = *custom;
        args.erase("()");
    } else if (const auto* class_name = args.find("class")) {
        factory_name = *class_name;
        args.erase("class");
    } else if (default_class) {
        factory_name = brix::Value(default_class);
    } else {
        throw brix::ValueError("the entry names no 'class' or '()' factory");
    }
    if (!factory_name.is_text())
        throw brix::ValueError("a factory is named by text, not " + factory_name.repr());
    name = factory_name.as_text();
    if (name.starts_with(EXT_PREFIX)) name.erase(0, EXT_PREFIX.size());
    auto entry = find_factory(name);
    if (!entry) throw brix::ValueError("unknown factory " + factory_name.repr());
    return {name, *entry};
}

[[noreturn]] void wrong_kind(const std::string& factory, const char* kind) {
    throw brix::ValueError("factory '" + factory + "' does not build a " + kind);
}

// `error` as the cause of a configuration error. Whatever fails while an
// entry is built comes from the user's configuration (a bad level, a file
// that cannot be opened), so it is reported as a user error; only a lack of
// memory and a broken internal check stay what they are.
std::exception_ptr as_user_cause(const std::exception_ptr& error) {
    try {
        // The decision goes by the last exception of the cause chain.
        std::rethrow_exception(brix::get_nested_exceptions_by_cause(error).back());
    } catch (const brix::UserError&) {
        return error;
    } catch (const brix::UserErrorGroup&) {
        return error;
    } catch (const std::bad_alloc&) {
        // These are rethrown as they are, so entry_errors does not wrap them in a configuration
        // error.
        std::rethrow_exception(error);
    } catch (const brix::UserBreak&) {
        std::rethrow_exception(error);
    } catch (const brix::AssertionError&) {
        std::rethrow_exception(error);
    } catch (...) {
        // Anything else is wrapped so that it counts as a user error, with the original kept
        // inside.
        return std::make_exception_ptr(brix::WrappedAsUserError(error));
    }
}

// Runs `build` and turns any failure into an error naming the entry.
template <typename Build>
auto entry_errors(const char* kind, const std::string& name, Build build) {
    try {
        return build();
    } catch (...) {
        // The kind and name lead the message, and the failure stays attached as its cause.
        throw LoggingConfigError(
            "Unable to configure " + std::string(kind) + " " + brix::quote_text(name),
            as_user_cause(std::current_exception()));
    }
}

// Returns a copy, so the callers may erase keys without changing the configuration.
brix::Map entry_map(const brix::MapEntry& entry) {
    if (!entry.value.is_map()) {
        throw brix::ValueError("the entry must be a mapping, not " + entry.value.repr());
    }
    return entry.value.as_map();
}

// What one root or logger entry asks for, checked before anything changes.
struct LoggerPlan {
    Logger* logger = nullptr;
    // No level leaves the logger's level as it is; propagate defaults to true.
    std::optional<int> level = std::nullopt;
    std::vector<std::shared_ptr<Handler>> handlers = {};
    std::vector<std::shared_ptr<Filter>> filters = {};
    bool propagate = true;
};

class Configurator {
  public:
    // The order of the sections matters: handlers look up formatters and filters by name, and
    // loggers look up handlers and filters, so each section must be built before those that use
    // it.
    void build(const brix::Map& config) {
        for (const auto& entry : section(config, "formatters")) {
            const std::string name = key_text(entry.key);
            // A formatter or filter entry without a factory name gets the default class; a handler
            // gets none.
            formatters_[name] = entry_errors("formatter", name, [&] {
                brix::Map args = entry_map(entry);
                auto [factory, built] = take_factory(args, "logging.Formatter");
                if (!built.formatter) wrong_kind(factory, "formatter");
                return built.formatter(args);
            });
        }
        for (const auto& entry : section(config, "filters")) {
            const std::string name = key_text(entry.key);
            filters_[name] = entry_errors("filter", name, [&] {
                brix::Map args = entry_map(entry);
                auto [factory, built] = take_factory(args, "logging.Filter");
                if (!built.filter) wrong_kind(factory, "filter");
                return built.filter(args);
            });
        }
        for (const auto& entry : section(config, "handlers")) {
            const std::string name = key_text(entry.key);
            handlers_[name] =
                entry_errors("handler", name, [&] { return build_handler(name, entry); });
        }
        for (const auto& entry : section(config, "loggers")) {
            const std::string name = key_text(entry.key);
            plans_.push_back(entry_errors("logger", name, [&] {
                return plan_logger(plain_logger(name), entry_map(entry), true);
            }));
        }
        if (const auto* root = config.find("root"); root && !root->is_null()) {
            plans_.push_back(entry_errors("root logger", "root", [&] {
                if (!root->is_map())
                    throw brix::ValueError("'root' must be a mapping, not " + root->repr());
                return plan_logger(root_logger(), root->as_map(), false);
            }));
        }
    }

    void apply(bool disable_existing) {
        // Taken before any change, so every logger that existed at the start is handled below.
        const std::vector<Logger*> existing = existing_loggers();
        // Every existing logger and the root lose and close their handlers, also those not named
        // in the configuration.
        for (Logger* logger : existing) close_handlers(*logger);
        close_handlers(root_logger());
        std::set<std::string> configured;
        for (const auto& plan : plans_) {
            Logger& logger = *plan.logger;
            if (plan.level) logger.set_level(*plan.level);
            // Filters are replaced, so a planned logger without filters ends with none.
            logger.clear_filters();
            for (const auto& filter : plan.filters) logger.add_filter(filter);
            for (const auto& handler : plan.handlers) logger.add_handler(handler);
            // The root keeps its propagate and disabled state and is not counted as configured.
            if (&logger != &root_logger()) {
                logger.set_propagate(plan.propagate);
                logger.set_disabled(false);
                configured.insert(logger.name());
            }
        }
        for (Logger* logger : existing) {
            if (configured.contains(logger->name())) continue;
            // Example: with "app" configured, an existing "app.db" gets level NOTSET and
            // propagation back, while "other" is disabled unless disable_existing_loggers is
            // false.
            if (below_configured(logger->name(), configured)) {
                // Children of configured loggers follow their parent again.
                logger->set_level(NOTSET);
                logger->set_propagate(true);
            } else {
                // Enabled again by a configuration that keeps existing loggers.
                logger->set_disabled(disable_existing);
            }
        }
    }

  private:
    std::shared_ptr<Handler> build_handler(const std::string& name, const brix::MapEntry& entry) {
        brix::Map args = entry_map(entry);
        std::shared_ptr<Formatter> formatter;
        // Formatter, level and filters are taken out of the arguments before the factory sees
        // them, and set on the handler after it is made.
        if (const auto* formatter_name = args.find("formatter")) {
            // A formatter is named by text and must be one built earlier.
            if (!formatter_name->is_text() || !formatters_.contains(formatter_name->as_text())) {
                throw brix::ValueError("unknown formatter " + formatter_name->repr());
            }
            formatter = formatters_[formatter_name->as_text()];
            args.erase("formatter");
        }
        std::optional<int> level;
        if (const auto* level_value = args.find("level")) {
            level = check_level(*level_value);
            args.erase("level");
        }
        std::vector<std::shared_ptr<Filter>> filters;
        if (const auto* filter_names = args.find("filters")) {
            filters = find_filters(*filter_names);
            args.erase("filters");
        }
        auto [factory, built] = take_factory(args, nullptr);
        if (!built.handler) wrong_kind(factory, "handler");
        std::shared_ptr<Handler> handler = built.handler(args);
        // The handler carries its configuration key as its name.
        handler->set_name(name);
        if (formatter) handler->set_formatter(formatter);
        if (level) handler->set_level(*level);
        for (const auto& filter : filters) handler->add_filter(filter);
        return handler;
    }

    LoggerPlan plan_logger(Logger& logger, const brix::Map& config, bool may_propagate) {
        LoggerPlan plan{&logger};
        // Keys are checked in the entry's order; the first bad one stops the plan.
        for (const auto& entry : config) {
            const std::string key = key_text(entry.key);
            if (key == "level") {
                plan.level = check_level(entry.value);
            } else if (key == "handlers") {
                for (const auto& name : names_list(entry.value, "handlers")) {
                    auto found = handlers_.find(name);
                    if (found == handlers_.end())
                        throw brix::ValueError("unknown handler " + brix::quote_text(name));
                    plan.handlers.push_back(found->second);
                }
            } else if (key == "filters") {
                plan.filters = find_filters(entry.value);
            } else if (key == "propagate" && may_propagate) {
                if (!entry.value.is_bool()) {
                    throw brix::ValueError("'propagate' must be true or false, not " +
                                           entry.value.repr());
                }
                plan.propagate = entry.value.as_bool();
            } else {
                throw brix::ValueError("unexpected key " + brix::quote_text(key));
            }
        }
        return plan;
    }

    std::vector<std::shared_ptr<Filter>> find_filters(const brix::Value& names) {
        std::vector<std::shared_ptr<Filter>> found;
        for (const auto& name : names_list(names, "filters")) {
            auto it = filters_.find(name);
            if (it == filters_.end())
                throw brix::ValueError("unknown filter " + brix::quote_text(name));
            found.push_back(it->second);
        }
        return found;
    }

    static void close_handlers(Logger& logger) {
        for (const auto& handler : logger.handlers()) {
            handler->close();
            logger.remove_handler(handler);
        }
    }

    static bool below_configured(const std::string& name, const std::set<std::string>& configured) {
        // Walks the prefixes from the longest: "a.b.c" checks "a.b" and then "a". Stopping at dot
        // 0 avoids an empty prefix and a step below zero for a name starting with a dot.
        for (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0;
             dot = name.rfind('.', dot - 1)) {
            if (configured.contains(name.substr(0, dot))) return true;
        }
        return false;
    }

    // Built objects by their configuration name, shared with the handlers and plans that use them.
    std::map<std::string, std::shared_ptr<Formatter>> formatters_;
    std::map<std::string, std::shared_ptr<Filter>> filters_;
    std::map<std::string, std::shared_ptr<Handler>> handlers_;
    // Plans in the order built: loggers first, root last, so apply treats them in that order.
    std::vector<LoggerPlan> plans_;
};

}  // namespace

// Takes the configuration by value because resolve_references changes it in place.
void dict_config(brix::Value config) {
    if (!config.is_map())
        throw LoggingConfigError("a logging configuration must be a mapping, not " + config.repr());
    static const std::set<std::string> KNOWN_KEYS = {
        "version", "incremental", "disable_existing_loggers", "formatters", "filters", "handlers",
        "loggers", "root"};
    // Top-level keys are checked before references are resolved, so an unknown key is named even
    // if its value holds a bad reference.
    for (const auto& entry : config.as_map()) {
        if (!KNOWN_KEYS.contains(key_text(entry.key))) {
            throw LoggingConfigError("unexpected key " + entry.key.repr() +
                                     " in the logging configuration");
        }
    }
    resolve_references(config, Place{});
    const brix::Map& top = config.as_map();
    const brix::Value* version = top.find("version");
    if (!version) throw LoggingConfigError("the logging configuration does not specify a version");
    if (!version->is_int() || version->as_int() != 1) {
        throw LoggingConfigError("unsupported logging configuration version " + version->repr() +
                                 " (only 1)");
    }
    // Any truthy incremental value is refused; a false one is allowed.
    if (const auto* incremental = top.find("incremental"); incremental && incremental->truthy()) {
        throw LoggingConfigError("incremental logging configurations are not supported");
    }
    // Existing loggers that are not configured are disabled unless the key says false.
    bool disable_existing = true;
    if (const auto* disable = top.find("disable_existing_loggers")) {
        if (!disable->is_bool()) {
            throw LoggingConfigError("'disable_existing_loggers' must be true or false, not " +
                                     disable->repr());
        }
        disable_existing = disable->as_bool();
    }
    // build finishes before apply starts, so an error in any entry stops the run before any logger
    // is changed.
    Configurator configurator;
    configurator.build(top);
    configurator.apply(disable_existing);
}

}  // namespace brix::logging
