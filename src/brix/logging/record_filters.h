// The program's record filters. None of them drops a record: each adds or
// rewrites one record field, so that plain %-formats can show what records
// do not carry themselves (a coloured level name, a shortened logger name,
// the logging-scope indentation) or show the message without colours.
//
// A configuration names them as "ext://Brix.Logging.<Class>" (see
// register_program_pieces in registry.h). Every constructor takes the `name`
// of the facility's Filter, which does not change which records pass.
#pragma once

#include <optional>
#include <string>

#include "brix/logging/filter.h"

namespace brix::logging {

// Stores the record's level name, formatted by the brace format `format`
// ("{}" or "[{:<8}]"), with each run of word characters in the level's colour:
// ERROR red, WARNING yellow, DEBUG dark cyan, CRITICAL white on red; other
// levels stay plain. Padding and punctuation stay uncoloured.
class AddColorLevelNameFilter : public Filter {
  public:
    // Throws brix::UserValueError when `record_field` is empty or `format`
    // is not a brace format with one field. A standard field such as
    // "levelname" is rewritten in place (see LogRecord::assign_field).
    AddColorLevelNameFilter(std::string record_field, std::string format = "{}",
                            std::string name = "");
    bool filter(LogRecord& record) override;

  private:
    std::string record_field_;
    std::string format_;
};

// Removes ANSI escape sequences (not OSC 8 links) from the message template;
// the arguments stay as they are.
class StripAnsiFilter : public Filter {
  public:
    explicit StripAnsiFilter(std::string name = "") : Filter(std::move(name)) {}
    bool filter(LogRecord& record) override;
};

// Stores a shortened logger name: the last `part_count` dotted parts (with
// `prefix` in front when parts were dropped), then cut to `max_size`
// characters. Absent or 0 leaves that step out.
class AddLoggerNameShortcutFilter : public Filter {
  public:
    // Throws brix::UserValueError for an empty record field or a negative count or size.
    AddLoggerNameShortcutFilter(std::string record_field, std::string prefix = "...",
                                std::string name = "", std::optional<int> part_count = std::nullopt,
                                std::optional<int> max_size = std::nullopt);
    bool filter(LogRecord& record) override;
    // The shortened form of `logger_name`.
    std::string shorten(const std::string& logger_name) const;

  private:
    std::string record_field_;
    std::string prefix_;
    std::optional<int> part_count_;
    std::optional<int> max_size_;
};

// Stores `indent` repeated by the logging thread's depth of `logging_scope`
// in `record_field`, and the depth itself in `record_field` + "_size".
class AddLoggingScopeIndentFilter : public Filter {
  public:
    // Throws brix::UserValueError when `record_field` is empty.
    AddLoggingScopeIndentFilter(std::string indent, std::string record_field,
                                std::string name = "");
    bool filter(LogRecord& record) override;

  private:
    std::string indent_;
    std::string record_field_;
    std::string size_field_;
};

}  // namespace brix::logging
