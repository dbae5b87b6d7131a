/*
 * Implements LogRecord's field access and the making of records. make_record stamps a record with
 * the clock, thread, process and source location. field answers formats by looking in extra first
 * and then in the stored and derived standard fields. set_field and assign_field are the two ways
 * to write: the first refuses standard names, the second stores into a typed member where it can
 * and into extra otherwise, where it then shadows the member for field.
 */
#include "brix/logging/record.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "brix/logging/levels.h"
#include "brix/logging/percent_format.h"

namespace brix::logging {
namespace {

// Names a format can read from every record; extra fields may not take them.
constexpr std::array<std::string_view, 21> STANDARD_FIELDS = {
    "name",    "levelno",         "levelname", "msg",      "args",     "created",
    "msecs",   "relativeCreated", "thread",    "process",  "pathname", "filename",
    "module",  "funcName",        "lineno",    "exc_info", "exc_text", "stack_info",
    "message", "asctime",         "threadName"};

// Read once during static initialisation, so relativeCreated counts milliseconds from that moment.
const std::int64_t START_US = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();

// "ns::Class::run" out of a compiler's full signature "void ns::Class::run(int) const".
std::string function_name(std::string_view signature) {
    // The name is what lies before the first '(' and after the last space in front of it; a
    // signature with no '(' is searched whole.
    const auto open = signature.find('(');
    std::string_view name = signature.substr(0, open);
    if (const auto space = name.rfind(' '); space != std::string_view::npos) {
        name = name.substr(space + 1);
    }
    return std::string(name);
}

}  // namespace

bool is_standard_field(std::string_view key) {
    for (auto name : STANDARD_FIELDS) {
        if (name == key) return true;
    }
    return false;
}

std::string LogRecord::get_message() const {
    // With no arguments the template is returned unchanged, so a literal "%" in it needs no
    // escaping.
    if (args.empty()) return msg;
    return percent_format(msg, args);
}

void LogRecord::set_field(const std::string& key, brix::Value value) {
    if (is_standard_field(key)) {
        throw std::invalid_argument("Attempt to overwrite '" + key + "' in LogRecord");
    }
    extra.set(key, std::move(value));
}

void LogRecord::assign_field(const std::string& key, brix::Value value) {
    static constexpr std::pair<std::string_view, std::string LogRecord::*> TEXT_FIELDS[] = {
        {"name", &LogRecord::name},
        {"levelname", &LogRecord::levelname},
        {"msg", &LogRecord::msg},
        {"pathname", &LogRecord::pathname},
        {"funcName", &LogRecord::funcName},
        {"exc_text", &LogRecord::exc_text},
        {"stack_info", &LogRecord::stack_info},
        {"message", &LogRecord::message},
        {"asctime", &LogRecord::asctime},
    };
    for (const auto& [field_name, member] : TEXT_FIELDS) {
        if (key == field_name) {
            // A text value is stored as is and any other in its str() form, so 42 becomes "42".
            this->*member = value.is_text() ? value.as_text() : value.str();
            return;
        }
    }
    // A levelno or lineno that is not an int falls through to extra, which field then reads before
    // the int member.
    if (value.is_int() && key == "levelno") {
        levelno = static_cast<int>(value.as_int());
    } else if (value.is_int() && key == "lineno") {
        lineno = static_cast<int>(value.as_int());
    } else {
        // Formats read extra fields before the standard ones, so this one shadows them.
        extra.set(key, std::move(value));
    }
}

std::optional<brix::Value> LogRecord::field(std::string_view key) const {
    // extra comes first, so a field that assign_field put there overrides the standard one of the
    // same name.
    if (const auto* value = extra.find(brix::Value(key))) return *value;
    if (key == "name") return brix::Value(name);
    if (key == "levelno") return brix::Value(levelno);
    if (key == "levelname") return brix::Value(levelname);
    if (key == "message") return brix::Value(message);
    if (key == "asctime") return brix::Value(asctime);
    if (key == "msg") return brix::Value(msg);
    if (key == "args") return brix::Value(args);
    if (key == "created") return brix::Value(static_cast<double>(created_us) / 1e6);
    // msecs keeps its fraction: 1234567 us gives 234.567.
    if (key == "msecs") return brix::Value(static_cast<double>(created_us % 1'000'000) / 1e3);
    if (key == "relativeCreated") {
        return brix::Value(static_cast<double>(created_us - START_US) / 1e3);
    }
    if (key == "thread") return brix::Value(static_cast<std::int64_t>(thread));
    // threadName is made from the id, so thread 42 reads "Thread-42".
    if (key == "threadName") return brix::Value("Thread-" + std::to_string(thread));
    if (key == "process") return brix::Value(process);
    if (key == "pathname") return brix::Value(pathname);
    // filename and module both come from pathname: "src/a/b.cpp" gives "b.cpp" and "b".
    if (key == "filename") return brix::Value(std::filesystem::path(pathname).filename().string());
    if (key == "module") return brix::Value(std::filesystem::path(pathname).stem().string());
    if (key == "funcName") return brix::Value(funcName);
    if (key == "lineno") return brix::Value(lineno);
    if (key == "exc_text") return brix::Value(exc_text);
    if (key == "stack_info") return brix::Value(stack_info);
    return std::nullopt;
}

LogRecord make_record(std::string name, int level, std::string msg, brix::List args,
                      const std::source_location& location) {
    LogRecord record;
    record.name = std::move(name);
    record.levelno = level;
    record.levelname = level_name(level);
    record.msg = std::move(msg);
    record.args = std::move(args);
    // The clock is read only here; created, msecs and relativeCreated all derive from this one
    // value.
    record.created_us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    record.thread = current_thread_id();
    record.process = current_process_id();
    record.pathname = location.file_name();
    // function_name trims the full signature down to the qualified name.
    record.funcName = function_name(location.function_name());
    record.lineno = static_cast<int>(location.line());
    return record;
}

}  // namespace brix::logging
