/*
 * Runs destination writes on a thread of their own, fed by a bounded queue. Each public call turns
 * its request into a Step, and hand_over queues it under the mutex once the queued block bytes
 * allow. write_steps then pops and applies the steps one at a time. A MemberRefused or
 * DestinationError only marks that member failed, and a full disk sets full, so later steps are
 * dropped. Any other exception is stored in error, stops the thread and is rethrown by the next
 * hand_over or by finish, which closes the queue, joins the thread and returns the result.
 */
#include "valdex/archive/background_writer.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "valdex/archive/archive_error.h"
#include "valdex/archive/member_file.h"

namespace valdex {

namespace {
struct Refuse {
    std::string name, reason, summary;
};
struct Directory {
    std::string name;
};
struct BeginFile {
    std::string name;
    bool executable;
    std::optional<brix::os::FileTime> mtime;
    std::optional<std::uint64_t> max_size;
    std::optional<std::size_t> key;
    std::optional<std::string> xxh64;
};
// An owned copy of the caller's bytes, written at `offset` within the file most recently begun.
struct Block {
    std::vector<std::byte> data;
    std::uint64_t offset;
};
struct EndFile {
    std::optional<std::uint64_t> declared_size;
};
using Step = std::variant<Refuse, Directory, BeginFile, Block, EndFile>;

// Only blocks count toward MAX_PENDING_BYTES; a step of 0 bytes waits only while more than the
// limit is pending, which a single oversized block can cause.
std::size_t bytes_of(const Step& step) {
    const auto* block = std::get_if<Block>(&step);
    return block ? block->data.size() : 0;
}
}  // namespace

struct BackgroundWriter::State {
    DestinationTree& tree;
    ExtractResult result;  // the writing thread's until finish() has joined it

    // The member being written, on the writing thread: none while it is
    // refused or has failed (its blocks are then dropped).
    std::string current_name;
    std::optional<std::size_t> current_key;
    std::optional<brix::os::FileTime> current_mtime;
    std::optional<MemberFile> current;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Step> steps;
    std::size_t pending_bytes = 0;
    bool closed = false;       // no more steps will come
    bool stop = false;         // abandon the rest
    bool full = false;         // the disk is: steps are dropped
    std::exception_ptr error;  // why writing stopped
    std::thread writing;

    explicit State(DestinationTree& destination) : tree(destination) {}

    // The member a step belongs to.
    const std::string& member_of(const Step& step) const {
        if (const auto* refuse = std::get_if<Refuse>(&step)) return refuse->name;
        if (const auto* directory = std::get_if<Directory>(&step)) return directory->name;
        // Blocks and file ends carry no name: they belong to the file most recently begun.
        return current_name;
    }

    void apply(Refuse& step) { result.failed.push_back({step.name, step.reason, step.summary}); }

    void apply(Directory& step) { tree.prepare_directory(step.name); }

    void apply(BeginFile& step) {
        // A member still open is dropped before the next one starts, as at the end of write_steps.
        current.reset();
        current_name = std::move(step.name);
        current_key = step.key;
        // If prepare_file or the MemberFile constructor throws, current stays empty, so this
        // file's blocks and its end are ignored; current_name is already set, so the failure is
        // listed under the file's name.
        current.emplace(tree.prepare_file(current_name), step.executable, current_name,
                        step.max_size, std::move(step.xxh64));
        current_mtime = step.mtime;
    }

    void apply(Block& step) {
        // With no current member (refused, failed or never begun), the block is dropped.
        if (current) current->write(step.data.data(), step.data.size(), step.offset);
    }

    void apply(EndFile& step) {
        if (!current) return;
        // commit gets the declared size and the mtime saved at begin; the content it returns is
        // recorded under the file's key only when both exist.
        auto content = current->commit(step.declared_size, current_mtime);
        current.reset();
        if (content && current_key) result.written_content[*current_key] = std::move(*content);
        result.written.push_back(current_name);
    }

    // Applies `step`; a failure of its member alone lists that member as
    // failed, drops the rest of it (removing its temporary file) and lets
    // the next member be written.
    void apply_step(Step& step) {
        try {
            std::visit([this](auto& s) { apply(s); }, step);
        } catch (const MemberRefused& refused) {
            // member_of is called before current is reset, so a failed block or file end is listed
            // under the name of the file it belongs to.
            result.failed.push_back({member_of(step), refused.message(), refused.reason()});
            current.reset();
        } catch (const DestinationError& error) {
            result.failed.push_back({member_of(step), error.message(), error.reason()});
            current.reset();
            // A full disk records its reason in result.stopped, which write_steps turns into full
            // after this step.
            if (error.disk_full()) result.stopped = error.reason();
        }
    }

    void write_steps() {
        for (;;) {
            Step step;
            {
                std::unique_lock lock(mutex);
                // After close, the queue is still drained, because the loop ends only on stop or
                // on an empty queue.
                changed.wait(lock, [&] { return stop || closed || !steps.empty(); });
                if (stop || steps.empty()) break;
                step = std::move(steps.front());
                steps.pop_front();
            }
            std::exception_ptr failure;
            // Errors other than the two member errors escape apply_step and end writing; they are
            // caught so that pending_bytes is still lowered and the waiters are woken.
            try {
                apply_step(step);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                // Bytes are released only after the step is applied, so the limit also covers the
                // block being written.
                pending_bytes -= bytes_of(step);
                if (failure) {
                    error = failure;
                    stop = true;
                }
                full = result.stopped.has_value();
                // A full disk raises stop as well, so a later wake-up also ends the loop.
                stop = stop || full;
            }
            changed.notify_all();
            if (failure || full) break;
        }
        current.reset();  // removes the temporary file of an abandoned member
    }

    void hand_over(Step step) {
        const std::size_t bytes = bytes_of(step);
        std::unique_lock lock(mutex);
        // One block larger than the limit still goes, once nothing else waits.
        changed.wait(lock, [&] {
            // With the 16 MiB limit and 10 MiB queued, a 4 MiB block goes at once and an 8 MiB one
            // waits; a 20 MiB block waits until nothing is pending.
            return error || full || pending_bytes == 0 ||
                   pending_bytes + bytes <= MAX_PENDING_BYTES;
        });
        // Once writing has stopped on an error, every later hand_over rethrows it.
        if (error) std::rethrow_exception(error);
        // After a full disk, the step is dropped without being queued.
        if (full) return;
        pending_bytes += bytes;
        steps.push_back(std::move(step));
        lock.unlock();
        changed.notify_all();
    }
};

// The thread holds a reference to State, which keeps its address because state_ owns it on the
// heap.
BackgroundWriter::BackgroundWriter(DestinationTree& tree) : state_(std::make_unique<State>(tree)) {
    State& s = *state_;
    s.writing = std::thread([&s] { s.write_steps(); });
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(state_->mutex);
        // Setting stop rather than closed makes write_steps break at once, leaving the queued
        // steps unapplied.
        state_->stop = true;
    }
    state_->changed.notify_all();
    if (state_->writing.joinable()) state_->writing.join();
}

void BackgroundWriter::refuse(std::string name, std::string reason, std::string summary) {
    state_->hand_over(Refuse{std::move(name), std::move(reason), std::move(summary)});
}

bool BackgroundWriter::full() const {
    std::lock_guard lock(state_->mutex);
    return state_->full;
}

void BackgroundWriter::directory(std::string name) {
    state_->hand_over(Directory{std::move(name)});
}

void BackgroundWriter::begin_file(std::string name, bool executable,
                                  std::optional<brix::os::FileTime> mtime,
                                  std::optional<std::uint64_t> max_size,
                                  std::optional<std::size_t> key,
                                  std::optional<std::string> xxh64) {
    state_->hand_over(
        BeginFile{std::move(name), executable, mtime, max_size, key, std::move(xxh64)});
}

void BackgroundWriter::write(const void* data, std::size_t size, std::uint64_t offset) {
    const auto* bytes = static_cast<const std::byte*>(data);
    state_->hand_over(Block{std::vector<std::byte>(bytes, bytes + size), offset});
}

void BackgroundWriter::end_file(std::optional<std::uint64_t> declared_size) {
    state_->hand_over(EndFile{declared_size});
}

ExtractResult BackgroundWriter::finish() {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
    }
    s.changed.notify_all();
    // Joined before error and result are read, so they need no lock.
    s.writing.join();
    if (s.error) std::rethrow_exception(s.error);
    return std::move(s.result);
}

}  // namespace valdex
