// Writing an archive's members on a thread of its own, so that the thread
// reading the archive goes on decoding while files are written. Everything
// that touches the destination happens on that thread, one member after the
// other in the order they were handed over, exactly as if it were done in
// line; member data is copied, and at most MAX_PENDING_BYTES of it wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "brix/os/file_time.h"
#include "valdex/archive/destination_tree.h"
#include "valdex/archive/extractor.h"

namespace valdex {

class BackgroundWriter {
  public:
    static constexpr std::size_t MAX_PENDING_BYTES = 16 * 1024 * 1024;

    // Starts the writing thread; it alone uses `tree` from now on.
    explicit BackgroundWriter(DestinationTree& tree);
    // Stops writing: what is not written yet is abandoned, and the
    // temporary file of a member half written is removed.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Each of these hands one step over. A member whose writing fails (a
    // MemberRefused or a DestinationError) is listed as failed, its blocks
    // are dropped and the next member is written; after a full disk,
    // nothing more is (see full()). Once writing has stopped on another
    // error, the next of them rethrows that error.

    // Lists `name` as refused for `reason` (`summary` in a few words, see
    // MemberFailure).
    void refuse(std::string name, std::string reason, std::string summary);
    // Makes the directory `name`.
    void directory(std::string name);
    // Starts the file `name`, of at most `max_size` bytes and with the
    // content hash `xxh64` when given (see MemberFile); its blocks follow,
    // then end_file(). What it becomes is recorded under `key`, the index of
    // its file in the caller's list, when it has one.
    void begin_file(std::string name, bool executable, std::optional<brix::os::FileTime> mtime,
                    std::optional<std::uint64_t> max_size = std::nullopt,
                    std::optional<std::size_t> key = std::nullopt,
                    std::optional<std::string> xxh64 = std::nullopt);
    void write(const void* data, std::size_t size, std::uint64_t offset);
    void end_file(std::optional<std::uint64_t> declared_size);

    // Whether writing stopped at a full disk: the steps handed over since
    // are dropped, so the caller may as well stop reading.
    bool full() const;

    // Waits until every step is done and returns what was written and
    // refused, in the order handed over. Rethrows the error that stopped
    // writing.
    ExtractResult finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex
