// Records per second to log files: the plain file handler against the
// handler that also keeps a bzip2-compressed twin and rotates every 1 MB.
// Each iteration logs a batch of records and then flushes, so the time of
// compressing what the batch left behind is counted too.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <string>

#include "brix/logging/adapter.h"
#include "brix/logging/file_handler.h"
#include "brix/logging/logger.h"
#include "brix/logging/rotating_bz2_file_handler.h"

namespace {

using namespace brix::logging;
namespace fs = std::filesystem;

constexpr int BATCH = 10'000;
constexpr std::uint64_t ROTATE_BYTES = 1'000'000;

// A folder of its own below the temporary folder, removed at the end.
class BenchDir {
  public:
    BenchDir() {
        std::string pattern = (fs::temp_directory_path() / "valdex-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

double cpu_seconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Installs `handler` on the root with the detailed record layout and logs
// batches of realistic records to it. Besides the rates, reports the CPU
// time per record of the logging thread and of the whole process (which
// adds the compressing thread): on a machine shared with other work the
// rates follow the total, with a core to spare the larger of the two.
void log_batches(benchmark::State& state, const std::shared_ptr<FileHandler>& handler,
                 const std::function<void()>& between_batches) {
    reset_loggers_for_tests();
    handler->set_formatter(std::make_shared<Formatter>(
        "[%(asctime)s] %(thread)6d %(name)s:%(levelname)s: %(message)s", "%Y-%m-%d %H:%M:%S"));
    root_logger().add_handler(handler);
    root_logger().set_level(INFO);
    const auto log = get_logger("valdex.extract");
    int n = 0;
    const double thread_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i, ++n) {
            log.info("Extracting %s to %s (%d of %d)",
                     "bin/plugins/codec_" + std::to_string(n % 977) + ".dll", "/opt/target/dir",
                     n % 5000, 5000);
        }
        handler->flush();
        state.PauseTiming();
        between_batches();
        state.ResumeTiming();
    }
    const auto records = static_cast<double>(state.iterations() * BATCH);
    state.SetItemsProcessed(state.iterations() * BATCH);
    state.counters["us/rec logging thread"] =
        (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread_start) * 1e6 / records;
    state.counters["us/rec process"] =
        (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start) * 1e6 / records;
    root_logger().clear_handlers();
    handler->close();
}

void BM_PlainFileHandler(benchmark::State& state) {
    const BenchDir dir;
    const fs::path file = dir.path() / "plain.log";
    auto handler = std::make_shared<FileHandler>(file);
    // Keeps the file small, as rotation does for the other handler.
    log_batches(state, handler, [&] {
        handler->close();
        fs::remove(file);
    });
}
BENCHMARK(BM_PlainFileHandler)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_RotatingBz2FileHandler(benchmark::State& state) {
    const BenchDir dir;
    auto handler =
        std::make_shared<RotatingBz2FileHandler>(dir.path() / "app.log", "a", ROTATE_BYTES, 3);
    log_batches(state, handler, [] {});
}
BENCHMARK(BM_RotatingBz2FileHandler)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
