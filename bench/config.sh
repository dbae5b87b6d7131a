#!/usr/bin/env bash
# config.sh [BUILD_DIR]
#
# Reading and merging a 1 MB YAML configuration with a source per leaf,
# against libyaml alone parsing the same file into events: median times
# (Google Benchmark, REPS repetitions, default 10) and the ratio, then the
# peak memory of a process doing each (/usr/bin/time -v). The target is a
# ratio of at most 2. CONFIG_BENCH_SIZE sets the file size in bytes.
#
# Needs the release build (./dev.sh build).
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-${BUILD:-$top/build/release}}
reps=${REPS:-10}
bench=$build/bench/config_bench
[ -x "$bench" ] || { echo "build first: ./dev.sh build" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (run ./dev.sh deps)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/times.json"

peak_kb() {  # peak resident memory of one case run alone, in KiB
    /usr/bin/time -v "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.5 \
        2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}
for case in BM_LibyamlEvents BM_ReadAndMergeConfig; do
    echo "$case $(peak_kb "$case")" >>"$work/peaks.txt"
done

python3 - "$work/times.json" "$work/peaks.txt" <<'PY'
import json, sys
medians = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
           if b.get("aggregate_name") == "median"}
peaks = dict(line.split() for line in open(sys.argv[2]))
base = medians["BM_LibyamlEvents"]
print(f"{'case':<24}{'median ms':>12}{'ratio':>8}{'peak MiB':>10}")
for name, ms in medians.items():
    peak = f"{int(peaks[name]) / 1024:.1f}" if name in peaks else ""
    print(f"{name:<24}{ms:>12.2f}{ms / base:>8.2f}{peak:>10}")
PY
