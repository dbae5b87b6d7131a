#include "valdex/extract/file_check.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "brix/digest/file_hash.h"
#include "brix/errors/interrupt.h"
#include "brix/os/directory.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/utf8_path.h"
#include "brix/text/printable.h"
#include "qv/progress.h"
#include "valdex/extract/report.h"

namespace valdex {

namespace {

// The state of the file `name` in `directory`.
FileState state_of(const brix::os::Directory& directory, const std::string& name,
                   const FileInfo& expected, const WrittenContent* written) {
    const std::optional<brix::os::FileStatus> status = directory.entry_status(name);
    if (!status) return FileState::Missing;
    if (status->type != brix::os::FileType::Regular ||
        status->size != static_cast<std::uint64_t>(expected.size))
        return FileState::Differs;
    if (written && written->file == status->identity)
        return written->xxh64 == expected.hash ? FileState::Ok : FileState::Differs;
    // Opened without following a link: one that took the file's place
    // since it was looked at is not read either.
    brix::os::File file = directory.open_file(name);
    return brix::filetools::file_hash(file) == expected.hash ? FileState::Ok : FileState::Differs;
}

// `error`, met looking at `rel_path` in `tree`, as the error of checking it.
[[noreturn]] void throw_check_error(const InstalledTree& tree, const brix::RelPath& rel_path,
                                    const brix::os::OsError& error) {
    // The name comes from the manifest: shown with its control characters escaped.
    throw brix::os::OsError(
        "cannot check file",
        brix::os::utf8_path(brix::text::printable(brix::os::path_utf8(tree.path_of(rel_path)))),
        error.code());
}

}  // namespace

FileState check_file(InstalledTree& tree, const brix::RelPath& rel_path, const FileInfo& expected,
                     const WrittenContent* written) {
    try {
        const InstalledTree::Parent parent = tree.parent_of(rel_path);
        if (!parent.directory) return parent.absent;
        return state_of(*parent.directory, rel_path.name(), expected, written);
    } catch (const brix::os::OsError& e) {
        throw_check_error(tree, rel_path, e);
    }
}

namespace {

// Checks the entries on worker threads in claim order; the caller takes the
// verdicts strictly in entry order, waiting for each as needed. Each thread
// walks the destination with its own InstalledTree.
class ParallelCheck {
  public:
    ParallelCheck(const FileInfos& binaries, const std::filesystem::path& root,
                  const WrittenContents& written)
        : entries_(binaries),
          root_(open_destination(root)),
          written_(written),
          verdicts_(entries_.size()),
          errors_(entries_.size()),
          caller_tree_(root_ ? &*root_ : nullptr) {
        const unsigned cores = brix::os::usable_cpu_count();
        const std::size_t threads = std::min<std::size_t>(cores, entries_.size());
        for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }

    ~ParallelCheck() {
        stop_.store(true);
        for (auto& worker : workers_) worker.join();
    }

    ParallelCheck(const ParallelCheck&) = delete;
    ParallelCheck& operator=(const ParallelCheck&) = delete;

    std::size_t size() const { return entries_.size(); }
    FileInfos::Listed entry(std::size_t i) const { return entries_[i]; }

    // The state of entry `i`; rethrows the error its check met. While its
    // verdict is pending, the caller checks entries not yet claimed itself
    // rather than sleep: a wake-up per file would cost more than most checks.
    FileState take(std::size_t i) {
        while (verdicts_[i].load() == PENDING) {
            if (const Claim claim = claim_next(); claim.begin < claim.end) {
                check(claim, caller_tree_);
                continue;
            }
            std::unique_lock lock(mutex_);
            waiting_for_.store(i);
            decided_.wait(lock, [&] { return verdicts_[i].load() != PENDING; });
            waiting_for_.store(NOBODY);
        }
        const std::uint8_t verdict = verdicts_[i].load();
        if (verdict == FAILED) std::rethrow_exception(errors_[i]);
        return static_cast<FileState>(verdict - DECIDED);
    }

  private:
    // A verdict is PENDING, FAILED, or DECIDED + the FileState found.
    enum Verdict : std::uint8_t { PENDING, FAILED, DECIDED };

    // Entries are claimed a few neighbours at a time: they mostly share their
    // directories, which the claiming thread's tree then keeps open for them
    // all. A claim holds at most CLAIM_ENTRIES entries and, beyond its first,
    // CLAIM_BYTES of listed size, so that large files still spread over the
    // threads.
    static constexpr std::size_t CLAIM_ENTRIES = 16;
    static constexpr std::int64_t CLAIM_BYTES = 1 << 20;
    struct Claim {
        std::size_t begin, end;
    };

    Claim claim_next() {
        std::size_t begin = next_.load();
        std::size_t end;
        do {
            if (begin >= entries_.size()) return {begin, begin};
            end = begin + 1;
            std::int64_t bytes = entries_[begin].second.size;
            while (end < entries_.size() && end - begin < CLAIM_ENTRIES &&
                   (bytes += entries_[end].second.size) <= CLAIM_BYTES)
                ++end;
        } while (!next_.compare_exchange_weak(begin, end));
        return {begin, end};
    }

    void work() {
        InstalledTree tree(root_ ? &*root_ : nullptr);
        for (Claim claim = claim_next(); claim.begin < claim.end && !stop_.load();
             claim = claim_next())
            check(claim, tree);
    }

    void check(const Claim& claim, InstalledTree& tree) {
        for (std::size_t i = claim.begin; i < claim.end; ++i) check(i, tree);
    }

    void check(std::size_t i, InstalledTree& tree) {
        std::uint8_t verdict;
        try {
            const auto known = written_.find(i);
            verdict = static_cast<std::uint8_t>(
                DECIDED + static_cast<std::uint8_t>(
                              check_file(tree, entries_[i].first, entries_[i].second,
                                         known == written_.end() ? nullptr : &known->second)));
        } catch (...) {
            errors_[i] = std::current_exception();
            verdict = FAILED;
        }
        verdicts_[i].store(verdict);
        // The caller names the entry it sleeps on before it tests the verdict
        // (both sequentially consistent), so either it sees this verdict or
        // this sees its name; taking the lock then waits until it sleeps, so
        // the wake-up cannot be missed.
        if (waiting_for_.load() == i) {
            { const std::lock_guard lock(mutex_); }
            decided_.notify_one();
        }
    }

    const FileInfos& entries_;
    std::optional<brix::os::Directory> root_;  // shared by every thread's tree
    const WrittenContents& written_;
    std::vector<std::atomic<std::uint8_t>> verdicts_;
    std::vector<std::exception_ptr> errors_;  // written by a worker before its verdict
    InstalledTree caller_tree_;
    // Not std::atomic::wait: with MinGW's libstdc++ it can miss a wake-up and
    // wait forever.
    std::mutex mutex_;
    std::condition_variable decided_;
    static constexpr std::size_t NOBODY = static_cast<std::size_t>(-1);
    std::atomic<std::size_t> waiting_for_{NOBODY};  // the entry the caller sleeps on
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

}  // namespace

NotOk check_files(const FileInfos& binaries, const std::filesystem::path& root,
                  const WrittenContents& written,
                  const std::function<void(const brix::RelPath&)>& on_first_not_ok) {
    info("Checking existing files...");
    NotOk not_ok;
    ParallelCheck check(binaries, root, written);
    qv::ProgressCtx progress("Getting file info...", static_cast<std::int64_t>(check.size()));
    for (std::size_t i = 0; i < check.size(); ++i) {
        brix::check_interrupt();
        const FileState state = check.take(i);
        if (state != FileState::Ok) {
            if (on_first_not_ok && not_ok.files.empty()) on_first_not_ok(check.entry(i).first);
            not_ok.files.add(check.entry(i).first, check.entry(i).second);
            not_ok.states.push_back(state);
        }
        progress.advance()(1);
    }
    return not_ok;
}

std::vector<std::uint64_t> present_sizes(const std::filesystem::path& root,
                                         const FileInfos& files) {
    const std::optional<brix::os::Directory> dir = open_destination(root);
    InstalledTree tree(dir ? &*dir : nullptr);
    std::vector<std::uint64_t> sizes;
    sizes.reserve(files.size());
    for (const auto& [listed, info] : files) {
        const brix::RelPath path = listed;
        std::optional<brix::os::FileStatus> status;
        try {
            const InstalledTree::Parent parent = tree.parent_of(path);
            if (parent.directory) status = parent.directory->entry_status(path.name());
        } catch (const brix::os::OsError& e) {
            throw_check_error(tree, path, e);
        }
        sizes.push_back(status && status->type == brix::os::FileType::Regular ? status->size : 0);
    }
    return sizes;
}

FileInfos files_to_be_decompressed(
    const FileInfos& binaries, const std::filesystem::path& root, const WrittenContents& written,
    const std::function<void(const brix::RelPath&)>& on_first_not_ok) {
    return check_files(binaries, root, written, on_first_not_ok).files;
}

}  // namespace valdex
