/*
 * Implements the handler base, the stream handler and the error-report channel. handle runs the
 * filters, then emits under the handler's lock, turning any exception into a handle_error block
 * sent through report_logging_problem. That channel writes whole lines under its own mutex to
 * standard error or a redirected stream. The stream handler obtains its stream from the source on
 * first use.
 */
#include "brix/logging/handler.h"

#include <atomic>

#include "brix/errors/error.h"
#include "brix/os/standard_streams.h"

namespace brix::logging {
namespace {

// Atomic so the target can be swapped while other threads report; nullptr means standard error.
std::atomic<std::ostream*> error_report_target{nullptr};
std::mutex error_report_mutex;

const Formatter& default_formatter() {
    static const Formatter formatter;
    return formatter;
}

std::string describe_error_chain(const std::exception_ptr& error) {
    std::string text;
    // Each link of the cause chain becomes "Type: text", joined by "caused by" lines.
    for (const auto& link : brix::get_nested_exceptions_by_cause(error)) {
        if (!text.empty()) text += "\ncaused by ";
        text += brix::error_type_name(link) + ": " + brix::error_text(link);
    }
    return text;
}

}  // namespace

std::shared_ptr<Formatter> Handler::formatter() const {
    std::lock_guard lock(formatter_mutex_);
    return formatter_;
}

void Handler::set_formatter(std::shared_ptr<Formatter> formatter) {
    std::lock_guard lock(formatter_mutex_);
    formatter_ = std::move(formatter);
}

bool Handler::handle(LogRecord& record) {
    // Filters run before the lock is taken; a refused record returns false without emitting.
    if (!apply_filters(record)) return false;
    std::lock_guard lock(mutex_);
    try {
        emit(record);
    } catch (...) {
        handle_error(record, std::current_exception());
    }
    // True even when emit failed: the result only tells whether the filters passed.
    return true;
}

std::string Handler::format(LogRecord& record) const {
    const auto own = formatter();
    // Without its own formatter a handler uses one shared "%(message)s" formatter.
    return own ? own->format(record) : default_formatter().format(record);
}

void Handler::handle_error(const LogRecord& record, const std::exception_ptr& error) {
    std::string block = "--- Logging error ---\n";
    block += describe_error_chain(error) + "\n";
    block += "Logged from " + record.pathname + ", line " + std::to_string(record.lineno) +
             ", in " + record.funcName + "\n";
    block += "Message: " + brix::quote_text(record.msg) + "\n";
    block += "Arguments: " + brix::Value(record.args).repr();
    report_logging_problem(block);
}

std::ostream& StreamHandler::stream() {
    // Callers hold the handler's lock, so the source is asked only once.
    if (!stream_) stream_ = &source_();
    return *stream_;
}

std::ostream& StreamHandler::set_stream(std::ostream& stream) {
    std::lock_guard lock(mutex());
    std::ostream& previous = this->stream();
    stream_ = &stream;
    return previous;
}

void StreamHandler::flush() {
    std::lock_guard lock(mutex());
    // A stream not yet asked for has had nothing written through this handler.
    if (stream_) stream_->flush();
}

void StreamHandler::emit(LogRecord& record) {
    std::string line = format(record);
    line += '\n';
    std::ostream& out = stream();
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
    // Cleared before throwing so the next record writes again instead of finding the stream
    // already failed.
    if (!out) {
        out.clear();
        throw brix::Error("writing the log record to its stream failed");
    }
}

std::ostream& error_report_stream() {
    std::ostream* target = error_report_target.load();
    return target ? *target : brix::os::standard_error();
}

void set_error_report_stream(std::ostream* stream) {
    error_report_target = stream;
}

void report_logging_problem(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::lock_guard lock(error_report_mutex);
    std::ostream& out = error_report_stream();
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
}

}  // namespace brix::logging
