#include "valdex/extract/file_check.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "brix/digest/file_hash.h"
#include "brix/errors/interrupt.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/text/printable.h"
#include "qv/progress.h"
#include "valdex/extract/report.h"

namespace valdex {

bool is_file_ok(const std::filesystem::path& root, const brix::RelPath& rel_path,
                const FileInfo& expected, const WrittenContent* written) {
    const std::filesystem::path path = root / rel_path;
    std::optional<brix::os::FileStatus> status;
    try {
        status = brix::os::try_file_status(path);
    } catch (const brix::os::OsError& e) {
        // The name comes from the manifest: shown with its control characters escaped.
        throw brix::os::OsError("cannot check file",
                                std::filesystem::path(brix::text::printable(path.string())),
                                e.code());
    }
    if (!status || status->type != brix::os::FileType::Regular ||
        status->size != static_cast<std::uint64_t>(expected.size))
        return false;
    if (written && written->file == status->identity) return written->xxh64 == expected.hash;
    return brix::filetools::file_hash(path) == expected.hash;
}

namespace {

// Checks the entries on worker threads in claim order; the caller takes the
// verdicts strictly in entry order, waiting for each as needed.
class ParallelCheck {
  public:
    ParallelCheck(const FileInfos& binaries, const std::filesystem::path& root,
                  const WrittenContents& written)
        : entries_(binaries.begin(), binaries.end()),
          root_(root),
          written_(written),
          verdicts_(entries_.size()),
          errors_(entries_.size()) {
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
    const FileInfos::Entry& entry(std::size_t i) const { return entries_[i]; }

    // Whether entry `i` is ok; rethrows the error its check met. While its
    // verdict is pending, the caller checks entries not yet claimed itself
    // rather than sleep: a wake-up per file would cost more than most checks.
    bool take(std::size_t i) {
        while (verdicts_[i].load() == PENDING) {
            const std::size_t j = next_.fetch_add(1);
            if (j < entries_.size()) {
                check(j);
                continue;
            }
            std::unique_lock lock(mutex_);
            waiting_for_.store(i);
            decided_.wait(lock, [&] { return verdicts_[i].load() != PENDING; });
            waiting_for_.store(NOBODY);
        }
        if (verdicts_[i].load() == FAILED) std::rethrow_exception(errors_[i]);
        return verdicts_[i].load() == OK;
    }

  private:
    enum Verdict : std::uint8_t { PENDING, OK, NOT_OK, FAILED };

    void work() {
        for (std::size_t i = next_.fetch_add(1); i < entries_.size() && !stop_.load();
             i = next_.fetch_add(1))
            check(i);
    }

    void check(std::size_t i) {
        Verdict verdict;
        try {
            const auto known = written_.find(i);
            verdict = is_file_ok(root_, entries_[i].first, entries_[i].second,
                                 known == written_.end() ? nullptr : &known->second)
                          ? OK
                          : NOT_OK;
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

    std::vector<FileInfos::Entry> entries_;
    std::filesystem::path root_;
    const WrittenContents& written_;
    std::vector<std::atomic<std::uint8_t>> verdicts_;
    std::vector<std::exception_ptr> errors_;  // written by a worker before its verdict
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

FileInfos files_to_be_decompressed(
    const FileInfos& binaries, const std::filesystem::path& root, const WrittenContents& written,
    const std::function<void(const brix::RelPath&)>& on_first_not_ok) {
    info("Checking existing files...");
    FileInfos not_ok;
    ParallelCheck check(binaries, root, written);
    qv::ProgressCtx progress("Getting file info...", static_cast<std::int64_t>(check.size()));
    for (std::size_t i = 0; i < check.size(); ++i) {
        brix::check_interrupt();
        if (!check.take(i)) {
            if (on_first_not_ok && not_ok.empty()) on_first_not_ok(check.entry(i).first);
            not_ok.add(check.entry(i).first, check.entry(i).second);
        }
        progress.advance()(1);
    }
    return not_ok;
}

}  // namespace valdex
