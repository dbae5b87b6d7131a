#!/usr/bin/env bash
# startup.sh [BUILD_DIR]
#
# Measures the start-up cost of valdex side by side with /bin/true, with
# hyperfine: `valdex nop` (parse, configure logging, run a command) and
# `valdex --help` (the same plus laying out the help page). The target is a
# median of `valdex nop` at most 2 times that of /bin/true.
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
valdex_bin=$build/src/valdex/cli/valdex
command -v hyperfine >/dev/null || { echo "missing hyperfine (run ./dev.sh deps)" >&2; exit 1; }
[ -x "$valdex_bin" ] || { echo "build first: ./dev.sh build" >&2; exit 1; }
mkdir -p "$work"

# Output goes to a pipe, as in scripted use; the terminal width is fixed so
# that help is laid out the same way on every run.
export COLUMNS=80
hyperfine --shell=none --warmup 20 --runs "$runs" --style basic \
    --export-json "$work/startup.json" \
    -n true /bin/true \
    -n nop "$valdex_bin nop" \
    -n help "$valdex_bin --help" >"$work/hyperfine.txt"

python3 - "$work/startup.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["true"]["median"]
print(f"{'command':<16}{'median ms':>12}{'ratio to /bin/true':>22}")
for name, label in (("true", "/bin/true"), ("nop", "valdex nop"), ("help", "valdex --help")):
    median = results[name]["median"]
    print(f"{label:<16}{median * 1000:>12.3f}{median / base:>22.2f}")
PY
