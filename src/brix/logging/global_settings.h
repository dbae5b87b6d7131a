// The two process-wide values that logging configurations refer to: the
// global level (ext://Brix.Logging.level) and the global log file name
// (${CLI_LOG_FILENAME}). Each keeps the first value ever set.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brix::logging {

// The global level's name; nothing before set_logging_level.
std::optional<std::string> level();
// Stores `level_name` unless a level is stored already.
void set_logging_level(std::string_view level_name);

// The global log file name; nothing before set_log_filename.
std::optional<std::string> log_filename();
// Stores the text of `filename` unless a name is stored already; without a
// name, the executable's path with its extension replaced by ".log". Throws
// brix::ValueError when no name is given and no executable path is known.
void set_log_filename(const std::optional<std::filesystem::path>& filename = std::nullopt);
// Tells set_log_filename where the executable's path comes from (the
// application layer knows the invocation path).
void set_executable_path_function(std::function<std::filesystem::path()> function);

// For tests: forget both values and the executable path function.
void reset_global_settings_for_tests();

}  // namespace brix::logging
