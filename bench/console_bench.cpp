// What the console-colour layer costs a write to standard error (sent to
// /dev/null here): a record of the usual size, plain or with colours, to a
// stream that takes every escape (a terminal) or drops the styles (a pipe).
// The write itself, a system call, is part of every figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "brix/os/escape_filter.h"
#include "brix/os/standard_streams.h"

namespace {

using brix::os::EscapePolicy;
using brix::os::StandardStream;

const std::string PLAIN =
    "[2024-03-05 14:07:09]  12345 valdex.extract:INFO: Extracting bin/a.dll to the destination\n";
const std::string STYLED =
    "[2024-03-05 14:07:09]  12345 valdex.extract:\x1b[36mDEBUG\x1b[0m: \x1b[1mExtracting "
    "bin/a.dll\x1b[0m to \x1b]8;;editfile:///target:1:2\x1b\\/target\x1b]8;;\x1b\\\n";

void write_record(benchmark::State& state, const std::string& record, EscapePolicy policy) {
    static const bool silenced = std::freopen("/dev/null", "w", stderr) != nullptr;
    if (!silenced) state.SkipWithError("cannot send standard error to /dev/null");
    brix::os::set_escape_policy(StandardStream::Error, policy);
    for (auto _ : state) benchmark::DoNotOptimize(brix::os::write_standard_error(record));
    brix::os::set_escape_policy(StandardStream::Error, {});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.size()));
}

void BM_PlainToTerminal(benchmark::State& state) {
    write_record(state, PLAIN, {});
}
BENCHMARK(BM_PlainToTerminal);

void BM_PlainToPipe(benchmark::State& state) {
    write_record(state, PLAIN, {.styles = false});
}
BENCHMARK(BM_PlainToPipe);

void BM_StyledToTerminal(benchmark::State& state) {
    write_record(state, STYLED, {});
}
BENCHMARK(BM_StyledToTerminal);

void BM_StyledToPipe(benchmark::State& state) {
    write_record(state, STYLED, {.styles = false});
}
BENCHMARK(BM_StyledToPipe);

// The filter alone, on the styled record.
void BM_FilterStyledRecord(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(brix::os::filter_escapes(STYLED, {.styles = false}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * STYLED.size()));
}
BENCHMARK(BM_FilterStyledRecord);

}  // namespace
