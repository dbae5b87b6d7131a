// The facility's rotating file handlers: by size and by time. Before each
// record they decide whether the live file is due (should_rollover); if so
// they rotate it (do_rollover): close it, move it to its rotated name, drop
// the oldest rotated files and open a new live file. Subclasses change the
// rotated names (namer), the way a file is moved (rotator) and what is
// cleaned up.
//
// A rotation that fails (a directory that went away, no permission, a file
// another program holds open) is reported once on the error-report stream;
// the handler then goes on writing to the live file and tries no further
// rotation in this run, so no record is lost because of it.
//
// Several runs may write the same rotating log at once. Each rotation, and
// each record, is done while the handler holds an advisory lock on its live
// file (os/file_lock.h); having taken it, a handler whose files another run
// rotated meanwhile reopens them first and decides on rotation by the size
// all runs left. A handler whose rotation empties the live file in place
// (so that it stays the same file) writes a short record without the lock
// while no rotation is due: one append, which POSIX systems keep whole among
// other runs' appends. It then judges the live file's size by what it saw
// last plus what it wrote since, and looks again (one stat) only after
// writing size_check_interval() bytes, so that the live file may outgrow
// its limit by what other runs wrote meanwhile, at most that much each.
// Where rotation moves or deletes the live file that would be unsafe: a
// record could go to a file another run is compressing and about to
// delete. A lock that cannot be taken counts as a failed rotation.
//
// Rotation reads the folder once, whatever the backup count, and its loops
// (over the folder's names, the backups, the file being compressed) stop at
// Ctrl+C: the record goes to the live file as it is, and the run ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brix/logging/file_handler.h"
#include "brix/os/file_lock.h"

namespace brix::logging::handlers {

class BaseRotatingHandler : public FileHandler {
  public:
    // The name to use for a rotated file, given the name the handler proposes.
    using Namer = std::function<std::filesystem::path(const std::filesystem::path& proposed)>;
    // Moves the closed live file `source` to its rotated name `destination`.
    using Rotator = std::function<void(const std::filesystem::path& source,
                                       const std::filesystem::path& destination)>;

    void set_namer(Namer namer) { namer_ = std::move(namer); }
    void set_rotator(Rotator rotator) { rotator_ = std::move(rotator); }
    // `proposed` through the namer (unchanged without one).
    std::filesystem::path rotation_filename(const std::filesystem::path& proposed) const;
    // Through the rotator; without one, moves `source` (when it exists) to
    // `destination`, appending to a destination that exists already.
    void rotate(const std::filesystem::path& source, const std::filesystem::path& destination);
    // Whether a rotation failed (and rotation stopped) in this run.
    bool rotation_failed() const { return rotation_failed_; }

  protected:
    using FileHandler::FileHandler;

    // Formats the record once, rotates when due, then writes it.
    void emit(LogRecord& record) override;
    // Whether the record, formatted as `text`, is to go to a new file.
    virtual bool should_rollover(const LogRecord& record, std::string_view text) = 0;
    // Rotates the live file; throws brix::Error naming what failed.
    virtual void do_rollover() = 0;
    // Writes the formatted record (to the live file).
    virtual void write_record(std::string_view text) { write_text(text); }
    // Whether `file` exists as something other than a regular file (a
    // device such as /dev/null): such a file is never rotated.
    static bool is_special_file(const std::filesystem::path& file);
    // Whether the handler rotates at all: only then does it lock its file.
    virtual bool rotates() const { return true; }
    // Whether rotation leaves the live file the same file (emptied), so
    // that a short record may be written without the lock.
    virtual bool rotation_keeps_live_file() const { return false; }
    // Without the lock: the bytes written between two looks at the live
    // file's size.
    virtual std::uint64_t size_check_interval() const { return 0; }
    // What this handler wrote to the live file so far, in the file's own
    // bytes (its open stream's position).
    virtual std::uint64_t live_file_position() const { return position(); }
    // The file whose lock guards writing and rotation: the live file.
    virtual std::filesystem::path lock_path() const { return filename(); }
    // Called with the lock held after the handler reopened its files because
    // another run rotated them.
    virtual void files_replaced() {}
    // While a record is handled: the live file's size as every run left it.
    std::optional<std::uint64_t> live_size() const { return live_size_; }

  private:
    // Whether the record may be written without the lock: the live file is
    // the one the handler holds and no rotation is due by its size.
    bool unlocked_write_will_do(const LogRecord& record, std::string_view text);
    // Takes the lock when the handler rotates and rotation has not failed,
    // reopening the files when they were replaced; a failure is reported
    // like a failed rotation.
    void take_lock();
    // After this handler's own rotation: the lock moves to the new file.
    void relock_after_rollover();
    void rollover_failed(const std::exception_ptr& error);
    // After Ctrl+C stopped a rotation: the files are reopened as they are.
    void rollover_interrupted();

    Namer namer_;
    Rotator rotator_;
    bool rotation_failed_ = false;
    // Marks the live file's size as just seen to be `size`.
    void size_seen(std::uint64_t size);

    // The live file's size as the lock or a stat last saw it, and this
    // handler's own position then.
    struct SeenSize {
        std::uint64_t size = 0;
        std::uint64_t position = 0;
    };

    std::optional<os::FileLock> lock_;
    // The file the open streams were opened on, as the last lock found it.
    std::optional<os::FileIdentity> locked_identity_;
    std::optional<SeenSize> seen_size_;
    std::optional<std::uint64_t> live_size_;
};

// Rotates when the live file F would reach `max_bytes`: F becomes F.1, F.1
// becomes F.2 and so on up to F.<backup_count>; the oldest is dropped. With
// `max_bytes` or `backup_count` 0 it never rotates.
class RotatingFileHandler : public BaseRotatingHandler {
  public:
    // Like FileHandler's; `mode` is "a" whenever `max_bytes` is above 0.
    // Throws brix::ValueError for a negative `backup_count`.
    explicit RotatingFileHandler(std::filesystem::path filename, std::string mode = "a",
                                 std::uint64_t max_bytes = 0, int backup_count = 0,
                                 std::optional<std::string> encoding = std::nullopt,
                                 bool delay = false);

    std::uint64_t max_bytes() const { return max_bytes_; }
    int backup_count() const { return backup_count_; }

  protected:
    RotatingFileHandler(std::filesystem::path filename, std::string mode, std::uint64_t max_bytes,
                        int backup_count, std::optional<std::string> encoding, bool delay,
                        DeferOpen);

    // Due when the file holds something and the text would bring it to
    // `max_bytes` or beyond (a file that is still empty takes any record).
    bool should_rollover(const LogRecord& record, std::string_view text) override;
    void do_rollover() override;
    bool rotates() const override { return max_bytes_ > 0 && backup_count_ > 0; }
    // The size the decision measures: the live file's; opens it when needed.
    virtual std::uint64_t current_size();

  private:
    // The numbers of the backups there are, from one listing of the folder.
    std::set<int> existing_backups() const;

    std::uint64_t max_bytes_;
    int backup_count_;
};

// A time of day for rotation (`atTime`).
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since the epoch; tests give handlers a clock they control.
using Clock = std::function<std::int64_t()>;
std::int64_t system_clock_seconds();

// How a TimedRotatingFileHandler rotates.
struct TimedRotation {
    // "S", "M", "H", "D" (seconds, minutes, hours, days), "MIDNIGHT" or "W0"
    // to "W6" (weekly, 0 is Monday); any case.
    std::string when = "h";
    int interval = 1;  // that many units (days or weeks for MIDNIGHT and W)
    int backup_count = 0;
    std::optional<std::string> encoding = std::nullopt;
    bool delay = false;
    bool utc = false;                                 // times in UTC instead of local time
    std::optional<TimeOfDay> at_time = std::nullopt;  // for MIDNIGHT and W: instead of midnight
    Clock clock = nullptr;                            // the system clock when empty
};

// Rotates at fixed times: the live file F becomes F.<time stamp of the period
// that ended>, and the oldest rotated files beyond `backup_count` are
// deleted. The first rotation time counts from the live file's last change
// when it exists, so a later run rotates a file left from an earlier period.
class TimedRotatingFileHandler : public BaseRotatingHandler {
  public:
    // Always appends. Throws brix::ValueError for an unknown `when`, an
    // interval below 1 or of more than ten years, a negative backup count or
    // a bad time of day.
    explicit TimedRotatingFileHandler(std::filesystem::path filename, TimedRotation rotation = {});

    // When the live file is rotated next (seconds since the epoch).
    std::int64_t rollover_at() const { return rollover_at_; }
    // The rotation time that follows `current_time`.
    std::int64_t compute_rollover(std::int64_t current_time) const;
    // The strftime format of the time stamps ("%Y-%m-%d" for days).
    const std::string& suffix() const { return suffix_; }
    // Whether `suffix` (what follows "F." in a file name) names a rotated
    // file: a time stamp of the suffix's shape, optionally followed by a dot
    // and one word (letters, digits, "_"), or by the ending a subclass set.
    bool is_rotated_suffix(std::string_view suffix) const;
    // The rotated files to delete after a rotation: all but the newest
    // `backup_count`, or none while there are fewer.
    virtual std::vector<std::filesystem::path> files_to_delete() const;
    int backup_count() const { return backup_count_; }

  protected:
    TimedRotatingFileHandler(std::filesystem::path filename, TimedRotation rotation, DeferOpen);

    bool should_rollover(const LogRecord& record, std::string_view text) override;
    void do_rollover() override;
    // Another run rotated: this period's file is done with.
    void files_replaced() override;
    // The files in the live file's folder named `prefix` and a rotated
    // suffix, but for the newest `backup_count`; none while there are fewer.
    std::vector<std::filesystem::path> oldest_rotated_files(const std::string& prefix) const;
    // What may follow the time stamp of a rotated file instead of a dot and
    // one word: nothing, or exactly `ending` (taken literally).
    void set_rotated_ending(std::string ending) { rotated_ending_ = std::move(ending); }
    std::int64_t now() const { return clock_(); }

  private:
    std::string when_;
    std::int64_t interval_;  // seconds
    int backup_count_;
    bool utc_;
    std::optional<TimeOfDay> at_time_;
    int day_of_week_ = 0;  // for "W0" to "W6"
    Clock clock_;
    std::string suffix_;
    std::optional<std::string> rotated_ending_;
    std::int64_t rollover_at_ = 0;
};

}  // namespace brix::logging::handlers
