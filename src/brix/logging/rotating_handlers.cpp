#include "brix/logging/rotating_handlers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>

#include "brix/errors/error.h"
#include "brix/errors/interrupt.h"
#include "brix/logging/formatter.h"
#include "brix/logging/platform.h"
#include "brix/os/utf8_path.h"

namespace brix::logging::handlers {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t DAY = 24 * 60 * 60;
constexpr std::int64_t WEEK = 7 * DAY;
// The longest period between two rotations. Longer ones rotate never in
// practice, and their days no longer fit the calendar arithmetic.
constexpr std::int64_t MAX_ROTATION_PERIOD = 10 * 366 * DAY;

[[noreturn]] void fail(const std::string& what, const fs::path& file, const std::error_code& ec) {
    throw brix::Error("cannot " + what + " " + brix::quote_text(file.string()) + ": " +
                      ec.message());
}

bool file_exists(const fs::path& file) {
    std::error_code ec;
    const bool found = fs::exists(fs::symlink_status(file, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) fail("look at", file, ec);
    return found;
}

void remove_file(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) fail("delete", file, ec);
}

void rename_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        throw brix::Error("cannot rename " + brix::quote_text(from.string()) + " to " +
                          brix::quote_text(to.string()) + ": " + ec.message());
    }
}

// `source` moved to `destination`; when that exists already (a period
// rotated twice), source's bytes are added to its end instead of replacing it.
void move_appending(const fs::path& source, const fs::path& destination) {
    if (!file_exists(destination)) return rename_file(source, destination);
    {
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(destination, std::ios::binary | std::ios::app);
        if (!in || !out || !(out << in.rdbuf()) || !out.flush()) {
            throw brix::Error("cannot append " + brix::quote_text(source.string()) + " to " +
                              brix::quote_text(destination.string()));
        }
    }
    remove_file(source);
}

fs::path numbered(const fs::path& file, int number) {
    fs::path result = file;
    result += "." + std::to_string(number);
    return result;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::int64_t last_change(const fs::path& file) {
    std::error_code ec;
    const auto changed = fs::last_write_time(file, ec);
    if (ec) return system_clock_seconds();
    const auto as_system = std::chrono::file_clock::to_sys(changed);
    return std::chrono::duration_cast<std::chrono::seconds>(as_system.time_since_epoch()).count();
}

}  // namespace

fs::path BaseRotatingHandler::rotation_filename(const fs::path& proposed) const {
    return namer_ ? namer_(proposed) : proposed;
}

void BaseRotatingHandler::rotate(const fs::path& source, const fs::path& destination) {
    if (rotator_) return rotator_(source, destination);
    if (file_exists(source)) move_appending(source, destination);
}

void BaseRotatingHandler::emit(LogRecord& record) {
    std::string text = format(record);
    text += '\n';
    struct Done {
        BaseRotatingHandler& handler;
        ~Done() {
            if (handler.lock_) handler.lock_->unlock();
            handler.live_size_.reset();
        }
    } done{*this};
    if (!unlocked_write_will_do(record, text)) take_lock();
    if (!rotation_failed_ && should_rollover(record, text)) {
        try {
            do_rollover();
            relock_after_rollover();
        } catch (const brix::UserBreak&) {
            rollover_interrupted();
        } catch (...) {
            rollover_failed(std::current_exception());
        }
    }
    try {
        write_record(text);
    } catch (const LogFileWriteError& error) {
        write_failed(error);
    } catch (...) {
        // Once rotation failed the file's trouble was reported; the same
        // trouble is not reported again for every record.
        if (!rotation_failed_) throw;
    }
}

bool BaseRotatingHandler::is_special_file(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status);
}

bool BaseRotatingHandler::unlocked_write_will_do(const LogRecord& record, std::string_view text) {
    // A record up to this size reaches the system in one append (the file's
    // buffer holds at least 4 KiB, encodings at most quadruple the text).
    constexpr std::size_t ONE_WRITE_BYTES = 1024;
    if (rotation_failed_ || !rotates()) return true;
    if (!rotation_keeps_live_file() || !APPENDS_ARE_WHOLE || text.size() > ONE_WRITE_BYTES ||
        !locked_identity_)
        return false;
    const std::uint64_t position = live_file_position();
    if (!seen_size_ || position < seen_size_->position ||
        position - seen_size_->position + text.size() > size_check_interval()) {
        try {
            const auto seen = os::try_file_status(lock_path());
            if (!seen || seen->identity != *locked_identity_) return false;
            size_seen(seen->size);
        } catch (const std::exception&) {
            return false;  // the lock meets the same fault and reports it
        }
    }
    live_size_ = seen_size_->size + (position - seen_size_->position);
    return !should_rollover(record, text);
}

void BaseRotatingHandler::size_seen(std::uint64_t size) {
    seen_size_ = SeenSize{size, live_file_position()};
}

void BaseRotatingHandler::take_lock() {
    if (rotation_failed_ || !rotates()) return;
    try {
        if (!lock_) lock_.emplace(lock_path());
        const os::FileStatus locked = lock_->lock();
        const os::FileIdentity held = locked.identity;
        live_size_ = locked.size;
        seen_size_.reset();
        if (held == locked_identity_) return size_seen(locked.size);
        // The first time the files may have been opened before the lock was
        // taken; reopening them under it costs little once.
        const bool replaced = locked_identity_.has_value();
        locked_identity_ = held;
        if (is_open()) {
            close_stream();
            open();
        }
        size_seen(locked.size);
        if (replaced) files_replaced();
    } catch (...) {
        if (lock_) lock_->unlock();
        rollover_failed(std::current_exception());
    }
}

void BaseRotatingHandler::relock_after_rollover() {
    if (!lock_ || !lock_->locked()) return;
    // The old file's lock is still held; the new file is what the streams
    // were opened on (nothing yet when they open at the first record).
    const auto opened = os::try_file_status(lock_path());
    locked_identity_ = opened && is_open() ? std::optional(opened->identity) : std::nullopt;
    lock_->unlock();
    take_lock();
}

void BaseRotatingHandler::rollover_interrupted() {
    // Stopped between two steps, each of which leaves every record in some
    // file: the record goes to the live file, whichever that is now, and
    // the run ends as Ctrl+C ends it.
    try {
        open();
        relock_after_rollover();
    } catch (...) {
        // The write that follows meets the same fault and reports it.
    }
}

void BaseRotatingHandler::rollover_failed(const std::exception_ptr& error) {
    rotation_failed_ = true;
    std::string reasons;
    for (const auto& link : brix::get_nested_exceptions_by_cause(error)) {
        reasons += reasons.empty() ? "" : ": ";
        reasons += brix::error_text(link);
    }
    report_logging_problem("Log file " + brix::quote_text(filename().string()) +
                           " cannot be rotated (" + reasons +
                           "); logging goes on in it without rotation.");
    try {
        open();
    } catch (...) {
        // The write that follows meets the same fault; it stays unreported.
    }
}

RotatingFileHandler::RotatingFileHandler(fs::path filename, std::string mode,
                                         std::uint64_t max_bytes, int backup_count,
                                         std::optional<std::string> encoding, bool delay)
    : RotatingFileHandler(std::move(filename), std::move(mode), max_bytes, backup_count,
                          std::move(encoding), delay, DeferOpen{}) {
    if (!delay) open();
}

RotatingFileHandler::RotatingFileHandler(fs::path filename, std::string mode,
                                         std::uint64_t max_bytes, int backup_count,
                                         std::optional<std::string> encoding, bool delay, DeferOpen)
    // Appending whenever rotating: "w" would empty the file at every reopening.
    : BaseRotatingHandler(std::move(filename), max_bytes > 0 ? "a" : std::move(mode),
                          std::move(encoding), delay, DeferOpen{}),
      max_bytes_(max_bytes),
      backup_count_(backup_count) {
    if (backup_count_ < 0) {
        throw brix::ValueError("the backup count must not be negative, not " +
                               std::to_string(backup_count_));
    }
}

bool RotatingFileHandler::should_rollover(const LogRecord&, std::string_view text) {
    if (max_bytes_ == 0 || backup_count_ == 0) return false;
    const std::uint64_t size = current_size();
    return size > 0 && size + text.size() >= max_bytes_ && !is_special_file(filename());
}

std::uint64_t RotatingFileHandler::current_size() {
    if (const auto size = live_size()) return *size;
    open();
    return position();
}

std::set<int> RotatingFileHandler::existing_backups() const {
    // Each name in the folder that the namer gives for F, a dot and a number
    // from 1 to the count: the folder is read once, however large the count.
    const fs::path directory = filename().parent_path();
    const std::string prefix = brix::os::path_utf8(filename().filename()) + ".";
    std::set<int> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(directory, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        brix::check_interrupt();
        const fs::path name = it->path().filename();
        const std::string text = brix::os::path_utf8(name);
        if (!text.starts_with(prefix)) continue;
        const char* digits = text.data() + prefix.size();
        int number = 0;
        const auto parsed = std::from_chars(digits, text.data() + text.size(), number);
        if (parsed.ec != std::errc() || number < 1 || number > backup_count_ ||
            parsed.ptr == digits)
            continue;
        if (rotation_filename(numbered(filename(), number)).filename() == name)
            found.insert(number);
    }
    if (ec) fail("list the folder", directory, ec);
    return found;
}

void RotatingFileHandler::do_rollover() {
    close_stream();
    if (backup_count_ > 0) {
        const std::set<int> existing = existing_backups();
        // From the oldest down, each moves up by one, so that only the one
        // at the count is in the way of another: it is replaced.
        const bool oldest_there = existing.contains(backup_count_);
        for (auto it = existing.rbegin(); it != existing.rend(); ++it) {
            brix::check_interrupt();
            const int number = *it;
            if (number == backup_count_) continue;
            const fs::path destination = rotation_filename(numbered(filename(), number + 1));
            if (number + 1 == backup_count_ && oldest_there) remove_file(destination);
            rename_file(rotation_filename(numbered(filename(), number)), destination);
        }
        const fs::path first = rotation_filename(numbered(filename(), 1));
        if (backup_count_ == 1 && oldest_there) remove_file(first);
        rotate(filename(), first);
    }
    if (!delay()) open();
}

std::int64_t system_clock_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TimedRotatingFileHandler::TimedRotatingFileHandler(fs::path filename, TimedRotation rotation)
    : TimedRotatingFileHandler(std::move(filename), std::move(rotation), DeferOpen{}) {
    if (!delay()) open();
}

TimedRotatingFileHandler::TimedRotatingFileHandler(fs::path filename, TimedRotation rotation,
                                                   DeferOpen)
    : BaseRotatingHandler(std::move(filename), "a", std::move(rotation.encoding), rotation.delay,
                          DeferOpen{}),
      when_(upper(rotation.when)),
      backup_count_(rotation.backup_count),
      utc_(rotation.utc),
      at_time_(rotation.at_time),
      clock_(rotation.clock ? std::move(rotation.clock) : Clock(system_clock_seconds)) {
    std::int64_t unit = 0;
    if (when_ == "S") {
        unit = 1;
        suffix_ = "%Y-%m-%d_%H-%M-%S";
    } else if (when_ == "M") {
        unit = 60;
        suffix_ = "%Y-%m-%d_%H-%M";
    } else if (when_ == "H") {
        unit = 60 * 60;
        suffix_ = "%Y-%m-%d_%H";
    } else if (when_ == "D" || when_ == "MIDNIGHT") {
        unit = DAY;
        suffix_ = "%Y-%m-%d";
    } else if (when_.size() == 2 && when_[0] == 'W') {
        if (when_[1] < '0' || when_[1] > '6') {
            throw brix::ValueError("invalid day for weekly rotation: " +
                                   brix::quote_text(rotation.when) + " (W0 to W6, 0 is Monday)");
        }
        day_of_week_ = when_[1] - '0';
        unit = WEEK;
        suffix_ = "%Y-%m-%d";
    } else {
        throw brix::ValueError("invalid rotation interval " + brix::quote_text(rotation.when) +
                               " (S, M, H, D, MIDNIGHT or W0 to W6)");
    }
    if (rotation.interval < 1 || rotation.interval > MAX_ROTATION_PERIOD / unit) {
        throw brix::ValueError("the rotation interval must be from 1 to " +
                               std::to_string(MAX_ROTATION_PERIOD / unit) + " for " +
                               brix::quote_text(rotation.when) + " (ten years at most), not " +
                               std::to_string(rotation.interval));
    }
    if (backup_count_ < 0) {
        throw brix::ValueError("the backup count must not be negative, not " +
                               std::to_string(backup_count_));
    }
    if (at_time_ && (at_time_->hour < 0 || at_time_->hour > 23 || at_time_->minute < 0 ||
                     at_time_->minute > 59 || at_time_->second < 0 || at_time_->second > 59)) {
        throw brix::ValueError("invalid time of day for rotation");
    }
    interval_ = unit * rotation.interval;
    // Counted from the file's last change, so that a file left by an earlier
    // run in an earlier period is rotated at its first record.
    rollover_at_ =
        compute_rollover(file_exists(this->filename()) ? last_change(this->filename()) : now());
}

std::int64_t TimedRotatingFileHandler::compute_rollover(std::int64_t current_time) const {
    const bool daily = when_ == "MIDNIGHT";
    const bool weekly = when_[0] == 'W';
    if (!daily && !weekly) return current_time + interval_;
    // By the calendar, so that days of 23 or 25 hours (summer time) end at
    // the right moment.
    const auto current = static_cast<std::time_t>(current_time);
    std::tm next = utc_ ? utc_time(current) : local_time(current);
    const TimeOfDay at = at_time_.value_or(TimeOfDay{});
    next.tm_hour = at.hour;
    next.tm_min = at.minute;
    next.tm_sec = at.second;
    if (calendar_seconds(next, utc_) <= current_time) ++next.tm_mday;
    const std::tm normalised =
        utc_ ? utc_time(calendar_seconds(next, utc_)) : local_time(calendar_seconds(next, utc_));
    if (weekly) {
        const int weekday = (normalised.tm_wday + 6) % 7;  // 0 is Monday
        next.tm_mday += (day_of_week_ - weekday + 7) % 7;
    }
    // Intervals above 1 add whole days or weeks.
    next.tm_mday += static_cast<int>((interval_ - (weekly ? WEEK : DAY)) / DAY);
    return calendar_seconds(next, utc_);
}

bool TimedRotatingFileHandler::is_rotated_suffix(std::string_view suffix) const {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // The stamp: digits where the suffix format has fields, the rest as is.
    for (std::size_t i = 0; i < suffix_.size(); ++i) {
        if (suffix_[i] == '%' && i + 1 < suffix_.size()) {
            const std::size_t digits = suffix_[++i] == 'Y' ? 4 : 2;
            if (suffix.size() < digits ||
                !std::all_of(suffix.begin(), suffix.begin() + digits, is_digit))
                return false;
            suffix.remove_prefix(digits);
        } else {
            if (suffix.empty() || suffix.front() != suffix_[i]) return false;
            suffix.remove_prefix(1);
        }
    }
    if (suffix.empty()) return true;
    if (rotated_ending_) return suffix == *rotated_ending_;
    const auto is_word = [&](char c) {
        return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    return suffix.size() > 1 && suffix.front() == '.' &&
           std::all_of(suffix.begin() + 1, suffix.end(), is_word);
}

bool TimedRotatingFileHandler::should_rollover(const LogRecord&, std::string_view) {
    const std::int64_t current = now();
    if (current < rollover_at_) return false;
    if (is_special_file(filename())) {
        rollover_at_ = compute_rollover(current);
        return false;
    }
    return true;
}

void TimedRotatingFileHandler::do_rollover() {
    const std::int64_t current = now();
    // The stamp names the period that ended: its start.
    auto start = static_cast<std::time_t>(rollover_at_ - interval_);
    std::tm stamp = utc_ ? utc_time(start) : local_time(start);
    if (!utc_) {
        // A period with a summer-time change was an hour shorter or longer.
        const int dst_at_end = local_time(static_cast<std::time_t>(rollover_at_)).tm_isdst;
        if (stamp.tm_isdst != dst_at_end && stamp.tm_isdst >= 0 && dst_at_end >= 0) {
            start += dst_at_end > 0 ? 3600 : -3600;
            stamp = local_time(start);
        }
    }
    fs::path proposed = filename();
    proposed += "." + format_calendar_time(stamp, suffix_);
    const fs::path destination = rotation_filename(proposed);

    close_stream();
    rotate(filename(), destination);
    if (!delay()) open();
    rollover_at_ = compute_rollover(current);
    // Last, as Ctrl+C may stop the listing: the rotation is done, and what
    // is not deleted now is at the next one.
    if (backup_count_ > 0) {
        for (const auto& file : files_to_delete()) remove_file(file);
    }
}

void TimedRotatingFileHandler::files_replaced() {
    rollover_at_ = compute_rollover(now());
}

std::vector<fs::path> TimedRotatingFileHandler::files_to_delete() const {
    return oldest_rotated_files(filename().filename().string() + ".");
}

std::vector<fs::path> TimedRotatingFileHandler::oldest_rotated_files(
    const std::string& prefix) const {
    const fs::path directory = filename().parent_path();
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(directory, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        brix::check_interrupt();
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && is_rotated_suffix(name.substr(prefix.size()))) {
            found.push_back(it->path());
        }
    }
    if (ec) fail("list the folder", directory, ec);
    if (found.size() < static_cast<std::size_t>(backup_count_)) return {};
    // Time stamps sort in time order: the newest come last.
    std::sort(found.begin(), found.end());
    found.resize(found.size() - static_cast<std::size_t>(backup_count_));
    return found;
}

}  // namespace brix::logging::handlers
