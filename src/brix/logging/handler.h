// Handlers write records somewhere. Each has a level, filters, a formatter
// and a lock, so one record is written whole before the next one starts.
// A failure while writing never reaches the code that logged: it is reported
// on standard error in one short block (see handle_error).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "brix/logging/filter.h"
#include "brix/logging/formatter.h"
#include "brix/logging/levels.h"
#include "brix/logging/record.h"

namespace brix::logging {

class Handler : public Filterer {
  public:
    explicit Handler(int level = NOTSET) : level_(level) {}
    virtual ~Handler() = default;
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    int level() const { return level_; }
    void set_level(int level) { level_ = level; }
    // The name a configuration gave the handler (for messages).
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    std::shared_ptr<Formatter> formatter() const;
    void set_formatter(std::shared_ptr<Formatter> formatter);

    // Runs the filters, then emits under the handler's lock; errors go to
    // handle_error. Returns whether the record passed the filters.
    bool handle(LogRecord& record);
    // The record's text by the handler's formatter (a plain one when unset).
    std::string format(LogRecord& record) const;
    // Pushes buffered output out.
    virtual void flush() {}
    // Releases what the handler holds (files); later records may reopen.
    virtual void close() {}
    // Reports a failure of `emit` on the error-report stream, naming the
    // error, the place that logged, the template and the arguments.
    virtual void handle_error(const LogRecord& record, const std::exception_ptr& error);

  protected:
    // Writes one record; called with the lock held. May throw.
    virtual void emit(LogRecord& record) = 0;
    // The handler's lock, for subclasses that work outside `emit`.
    std::recursive_mutex& mutex() { return mutex_; }

  private:
    int level_;
    std::string name_;
    mutable std::mutex formatter_mutex_;
    std::shared_ptr<Formatter> formatter_;
    std::recursive_mutex mutex_;
};

// Gives a stream when it is first needed.
using StreamSource = std::function<std::ostream&()>;

// Writes each record and a line end to a stream, as one write followed by a
// flush, so console lines never interleave with other output.
class StreamHandler : public Handler {
  public:
    explicit StreamHandler(std::ostream& stream) : stream_(&stream) {}
    // A stream asked for on the first write: a handler on standard output
    // builds that stream only if it ever writes.
    explicit StreamHandler(StreamSource source) : source_(std::move(source)) {}
    // Switches to another stream; returns the previous one.
    std::ostream& set_stream(std::ostream& stream);
    void flush() override;

  protected:
    void emit(LogRecord& record) override;

  private:
    // The stream, asked of the source the first time; under the handler's lock.
    std::ostream& stream();

    StreamSource source_;
    std::ostream* stream_ = nullptr;
};

// Drops every record; keeps a logger from falling back to the last resort.
class NullHandler : public Handler {
  protected:
    void emit(LogRecord&) override {}
};

// The stream handle_error and the last-resort handler write to.
std::ostream& error_report_stream();
// Where handle_error reports (standard error unless redirected); nullptr
// restores standard error. For tests.
void set_error_report_stream(std::ostream* stream);
// Writes `text` and a line end to the error-report stream in one piece: for
// trouble that belongs to no record and that logging cannot report itself
// (a log file that cannot be rotated, written or closed, a configuration
// file left unread).
void report_logging_problem(std::string_view text);

}  // namespace brix::logging
