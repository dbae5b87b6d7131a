// What a log call costs: a disabled debug call with arguments must not
// format or allocate; an enabled call pays for the record and the formatting.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>

#include "brix/logging/adapter.h"
#include "brix/logging/basic_config.h"
#include "brix/logging/logger.h"

namespace {

// Counts heap allocations so the disabled path can show it makes none.
std::atomic<long> allocations{0};

}  // namespace

// The replacements below pair malloc with free on purpose; GCC sees only
// new and free once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace brix::logging;

void BM_DisabledDebugWithArguments(benchmark::State& state) {
    root_logger().set_level(CRITICAL);
    const auto log = get_logger("bench.disabled.child");
    const std::string name = "some/file/name.dll";
    const std::filesystem::path dest = "/target/dir";
    const long before = allocations.load();
    for (auto _ : state) {
        log.debug("Extracting %s to %s (%d of %d)", name, dest, 3, 10);
    }
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DisabledDebugWithArguments);

void BM_DisabledCallableMessage(benchmark::State& state) {
    root_logger().set_level(CRITICAL);
    const auto log = get_logger("bench.disabled.child");
    const long before = allocations.load();
    for (auto _ : state) {
        log.debug([&](auto& emit) { emit("expensive %s", std::string(1000, 'x')); });
    }
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DisabledCallableMessage);

void BM_EnabledInfoToStream(benchmark::State& state) {
    std::ostringstream sink;
    basic_config({.level = INFO,
                  .format = "%(name)s:%(levelname)s: %(message)s",
                  .stream = &sink,
                  .force = true});
    const auto log = get_logger("bench.enabled");
    for (auto _ : state) {
        log.info("Extracting %s to %s (%d of %d)", "some/file/name.dll", "/target/dir", 3, 10);
        if (sink.tellp() > (1 << 20)) sink.str("");
    }
    root_logger().clear_handlers();
}
BENCHMARK(BM_EnabledInfoToStream);

}  // namespace
