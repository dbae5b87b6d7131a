/*
 * Keeps one process-wide two-way table between level numbers and names, read under a shared lock
 * and changed under an exclusive one. level_name and level_number only read it, add_level_name
 * writes both directions, and check_level turns a configuration value into a number through
 * level_number.
 */
#include "brix/logging/levels.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "brix/errors/error.h"

namespace brix::logging {
namespace {

// The aliases WARN and FATAL let two names give one number, while by_level keeps a single name per
// number; std::less<> lets find take a string_view without building a string.
struct LevelNames {
    std::shared_mutex mutex;
    std::map<int, std::string> by_level{{NOTSET, "NOTSET"}, {DEBUG, "DEBUG"},
                                        {INFO, "INFO"},     {WARNING, "WARNING"},
                                        {ERROR, "ERROR"},   {CRITICAL, "CRITICAL"}};
    std::map<std::string, int, std::less<>> by_name{
        {"NOTSET", NOTSET}, {"DEBUG", DEBUG}, {"INFO", INFO},         {"WARNING", WARNING},
        {"WARN", WARNING},  {"ERROR", ERROR}, {"CRITICAL", CRITICAL}, {"FATAL", CRITICAL}};
};

LevelNames& names() {
    static LevelNames table;
    return table;
}

}  // namespace

std::string level_name(int level) {
    auto& table = names();
    std::shared_lock lock(table.mutex);
    if (auto it = table.by_level.find(level); it != table.by_level.end()) return it->second;
    // An unnamed level such as 15 gives "Level 15".
    return "Level " + std::to_string(level);
}

std::optional<int> level_number(std::string_view name) {
    auto& table = names();
    std::shared_lock lock(table.mutex);
    if (auto it = table.by_name.find(name); it != table.by_name.end()) return it->second;
    return std::nullopt;
}

void add_level_name(int level, std::string name) {
    auto& table = names();
    std::unique_lock lock(table.mutex);
    // A second name for an already named level leaves the first one in by_name, so both names
    // still give the number; by_level shows only the newer name.
    table.by_name[name] = level;
    table.by_level[level] = std::move(name);
}

int check_level(const brix::Value& level) {
    if (level.is_int()) return static_cast<int>(level.as_int());
    // Lookup is exact, so "warning" in lower case throws "Unknown level".
    if (level.is_text()) {
        if (auto number = level_number(level.as_text())) return *number;
        throw brix::ValueError("Unknown level: " + level.repr());
    }
    throw brix::ValueError("Level not an integer or a valid string: " + level.repr());
}

}  // namespace brix::logging
