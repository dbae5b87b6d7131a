// Small pieces of the extraction's console report.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/logging/adapter.h"
#include "brix/value/value.h"
#include "qv/echo.h"

namespace valdex {

// The most lines that a failure report lists below its first line.
inline constexpr std::size_t DISPLAY_FILE_LINES_LIMIT = 20;

// A counted list: "<prefix> <count> <noun or plural><delimiter>" followed by
// one line per item, each after `indent`. With `max_lines` given and more
// items than that, the first max_lines - 1 items are listed and a last line
// "and <rest> <plural> more" counts the others; with `max_lines` 1 only the
// first line is given.
std::string format_in_lines(std::string_view prefix, const std::vector<std::string>& items,
                            std::string_view delimiter, std::optional<std::size_t> max_lines,
                            std::string_view noun,
                            std::optional<std::string_view> plural = std::nullopt,
                            std::string_view indent = "    ");
// The same for a list of `count` items of which `items` holds the first, at
// least as many as are listed: for lists too long to make whole.
std::string format_in_lines(std::string_view prefix, const std::vector<std::string>& items,
                            std::size_t count, std::string_view delimiter,
                            std::optional<std::size_t> max_lines, std::string_view noun,
                            std::optional<std::string_view> plural = std::nullopt,
                            std::string_view indent = "    ");

// "1 file", "3 files": `count` and `noun` in the form the count takes.
std::string counted(std::size_t count, std::string_view noun);

// The logger of the extraction, `valdex.extract`.
const brix::logging::CallableMsgLoggerAdapter& extract_logger();

// Logs `msg` at info level on the extraction's logger and echoes it (bold).
void info(std::string_view msg);

// `path` as the user typed it, in the platform's form: the platform's
// separators, no empty or "." components, but every ".." kept where it was
// (resolving one lexically would show another place than a link leads to).
std::string path_as_typed(const std::filesystem::path& path);

// Logs `msg` at warning level on the extraction's logger and echoes it in yellow.
void warning(std::string_view msg);

// One line per distinct reason of `reasons` (one reason for each file it
// hit): "5464 files: Permission denied", "1 file: is in the way"; the
// reasons that hit most files first, those that hit as many in the order
// they first appear.
std::vector<std::string> count_reasons(const std::vector<std::string>& reasons);

// The report of files that something failed for, `reasons[i]` being why it
// failed for `files[i]`: the counted list of format_in_lines (`prefix`,
// `delimiter`, at most DISPLAY_FILE_LINES_LIMIT lines), then the lines of
// count_reasons, so that no reason goes unsaid however long the list. Names
// and reasons are shown with their control characters escaped.
std::string report_with_reasons(std::string_view prefix, const std::vector<std::string>& files,
                                std::string_view delimiter,
                                const std::vector<std::string>& reasons);

// The frame of the commands on DEST_DIR: echoes "valdex <words> DEST_DIR"
// (DEST_DIR as typed, see path_as_typed) and calls `run` one echo level
// deeper with DEST_DIR made absolute against the working directory (links
// and ".." kept).
void run_on_dest_dir(const std::vector<std::string>& words,
                     const std::filesystem::path& dest_dir_as_typed,
                     const std::function<void(const std::filesystem::path&)>& run);

// Echoes a command line in blue, its arguments quoted as a Windows command
// line, confidential ones hidden; nothing in quiet mode.
void echo_cmdline_call(const std::vector<brix::Value>& args, qv::EchoOptions options = {});

}  // namespace valdex
