// One log record: what was logged, where and when. The message template and
// its arguments stay apart until a formatter asks for the message, so filters
// can rewrite the template and disabled records cost no formatting.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "brix/value/value.h"

namespace brix::logging {

struct LogRecord {
    std::string name;       // logger name
    int levelno = 0;        // level number
    std::string levelname;  // level name at creation
    std::string msg;        // message template with %-placeholders
    brix::List args;        // its arguments; none means the template is the message

    std::int64_t created_us = 0;  // creation time, microseconds since the epoch (UTC)
    std::uint64_t thread = 0;     // operating-system id of the logging thread
    std::int64_t process = 0;     // process id

    std::string pathname;  // source file of the code that logged
    std::string funcName;  // its function
    int lineno = 0;        // its line

    std::exception_ptr exc_info;  // error attached to the record, if any
    std::string exc_text;         // cached text of `exc_info` (set by formatters)
    std::string stack_info;       // stack text when the caller asked for it

    std::string message;  // the formatted message, set by formatters
    std::string asctime;  // the formatted time, set by formatters that show it

    brix::Map extra;  // named fields added by the log call or by filters

    // The template with its arguments put in; the template itself when there
    // are no arguments. Throws brix::ValueError when they do not match.
    std::string get_message() const;
    // Adds or replaces the named field `key`; standard field names are refused
    // (std::invalid_argument), so the extra fields of a log call cannot hide
    // a record's own data.
    void set_field(const std::string& key, brix::Value value);
    // Stores `value` as the field `key`, as a filter rewrites a record: a
    // standard field the record keeps as text (name, levelname, msg,
    // pathname, funcName, exc_text, stack_info, message, asctime) takes the
    // value's text form, levelno and lineno an int; any other field, the
    // derived standard ones included, reads as `value` from then on.
    void assign_field(const std::string& key, brix::Value value);
    // Any field by name, as formats read it ("name", "lineno", "thread", an
    // extra field...); nothing when there is no such field.
    std::optional<brix::Value> field(std::string_view key) const;
};

// Whether `key` names one of the record's own fields ("name", "message",
// ...), which filters and extra fields may not take.
bool is_standard_field(std::string_view key);

// Makes a record stamped with the current time, thread and process.
LogRecord make_record(std::string name, int level, std::string msg, brix::List args,
                      const std::source_location& location);

// Operating-system id of the calling thread (small integers on Linux and Windows).
std::uint64_t current_thread_id();
// Id of this process.
std::int64_t current_process_id();

}  // namespace brix::logging
