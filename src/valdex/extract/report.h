// Small pieces of the extraction's console report.
#pragma once

#include <cstddef>
#include <filesystem>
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

// The logger of the extraction, `valdex.extract`.
const brix::logging::CallableMsgLoggerAdapter& extract_logger();

// Logs `msg` at info level on the extraction's logger and echoes it (bold).
void info(std::string_view msg);

// `path` as the user typed it, in the platform's form: the platform's
// separators, no empty or "." components, but every ".." kept where it was
// (resolving one lexically would show another place than a link leads to).
std::string path_as_typed(const std::filesystem::path& path);

// Echoes a command line in blue, its arguments quoted as a Windows command
// line, confidential ones hidden; nothing in quiet mode.
void echo_cmdline_call(const std::vector<brix::Value>& args, qv::EchoOptions options = {});

}  // namespace valdex
