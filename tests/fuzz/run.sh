#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset, clang) and runs each for a
# bounded time: tests/fuzz/run.sh [SECONDS per target, default 20] [TARGET...]
#
# Each target starts from its seeds and regression inputs in
# tests/fuzz/corpus/<target>/ (never written to) plus the inputs earlier runs
# found in build/fuzz/corpus/<target>/. A crash is kept in
# build/fuzz/artifacts/; the script then fails. Add such an input to the
# repository corpus as regression-<what> once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(manifest json yaml textfile tar_xz sevenzip bundle_trailer markup cmdline member_index)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]/#/fuzz_}" >/dev/null

mkdir -p build/fuzz/artifacts
failed=()
printf '%-16s %8s %12s  %s\n' target seconds inputs result
for target in "${targets[@]}"; do
    found=build/fuzz/corpus/$target
    mkdir -p "$found"
    log=build/fuzz/$target.log
    status=0
    # Leaks are checked too; 2 GiB of memory and 10 s per input at most.
    build/fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$target-" \
        "$found" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    took=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        result="ok (${took:-?}/s)"
    else
        result="FAILED, see $log"
        failed+=("$target")
    fi
    printf '%-16s %8s %12s  %s\n' "$target" "$seconds" "${inputs:-?}" "$result"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    for target in "${failed[@]}"; do grep -m1 -A12 -E '^==[0-9]+==ERROR|invariant broken|deadly signal' \
        "build/fuzz/$target.log" >&2 || tail -20 "build/fuzz/$target.log" >&2; done
    exit 1
fi
