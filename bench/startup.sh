#!/usr/bin/env bash
# startup.sh [BUILD_DIR]
#
# Measures the start-up cost of valdex side by side with /bin/true, with
# hyperfine: `valdex nop` (parse, configure logging, run a command) and
# `valdex --help` (the same plus laying out the help page). The target is a
# median of `valdex nop` at most 2 times that of /bin/true.
#
# A run this short is at the mercy of the machine's state: on a virtual
# machine the same program's median drifts by a tenth or more from one
# minute to the next. So the runs are split into ROUNDS rounds (default 10),
# each timing the three commands one after the other, and the medians are
# taken over all rounds: a drift then weighs on every command alike instead
# of on whichever ran during it.
#
# Needs the release build (./dev.sh build). Prints the medians and ratios;
# the raw hyperfine results stay in $WORK (default /tmp/valdex-bench-startup).
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-${BUILD:-$top/build/release}}
work=${WORK:-/tmp/valdex-bench-startup}
runs=${RUNS:-200}
rounds=${ROUNDS:-10}
valdex_bin=$build/src/valdex/cli/valdex
command -v hyperfine >/dev/null || { echo "missing hyperfine (run ./dev.sh deps)" >&2; exit 1; }
[ -x "$valdex_bin" ] || { echo "build first: ./dev.sh build" >&2; exit 1; }
mkdir -p "$work"
rm -f "$work"/round-*.json

# The program is timed as an installed copy. The file the linker has just
# written sits in the page cache in small pieces, which costs a run about ten
# page faults more than a copy does, and how much depends on the build.
cp "$valdex_bin" "$work/valdex"
valdex_bin=$work/valdex

# Output goes to a pipe, as in scripted use; the terminal width is fixed so
# that help is laid out the same way on every run.
export COLUMNS=80
per_round=$(( (runs + rounds - 1) / rounds ))
for round in $(seq "$rounds"); do
    hyperfine --shell=none --warmup 10 --runs "$per_round" --style none \
        --export-json "$work/round-$round.json" \
        -n true /bin/true \
        -n nop "$valdex_bin nop" \
        -n help "$valdex_bin --help" >/dev/null
done

python3 - "$work" <<'PY'
import glob, json, statistics, sys
times = {}
for path in sorted(glob.glob(sys.argv[1] + "/round-*.json")):
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(values) for name, values in times.items()}
base = median["true"]
print(f"{'command':<16}{'median ms':>12}{'ratio to /bin/true':>22}   ({len(times['true'])} runs each)")
for name, label in (("true", "/bin/true"), ("nop", "valdex nop"), ("help", "valdex --help")):
    print(f"{label:<16}{median[name] * 1000:>12.3f}{median[name] / base:>22.2f}")
PY
