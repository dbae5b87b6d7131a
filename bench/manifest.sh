#!/usr/bin/env bash
# manifest.sh [ENTRIES...]
#
# What a manifest of many files costs valdex before anything is written, in
# time and memory. For each count of entries (default 1000000 and 100000) it
# makes a payload that is only a manifest (plus a one-member archive, so that
# `extract` finds one) and two destinations, one empty and one holding every
# listed file (all empty, so that checking one costs a look at it, an open
# and a read of nothing), then measures:
#
#   list             valdex list (its output, like every case's, to /dev/null)
#   verify-empty     valdex verify on the empty destination (every file missing)
#   verify-complete  valdex verify on the complete one
#   extract-nothing  valdex extract on the complete one (nothing to do)
#
# Times are hyperfine medians (RUNS runs, default 3); peak memory is
# /usr/bin/time -v's maximum resident set, and bytes per entry are
# (peak - the same command's peak with an empty manifest) / entries.
#
# BEFORE=/path/to/valdex measures that program too, side by side: each
# round runs both (in turn first), and the table gives both and their ratio.
# NAMES=long gives every file a name of about 50 bytes instead of 15
# ("lib/python3/site-packages/pkg0042/module_000042.py" against
# "d0042/f0042.bin"). WORKDIR (default /tmp/valdex-bench-manifest) keeps the
# payloads and destinations between runs; a million empty files take a few
# seconds to make once.
#
# Needs the release build (./dev.sh build), hyperfine, python3, tar, zstd.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${BUILD:-$top/build/release}
valdex_bin=$build/src/valdex/cli/valdex
before_bin=${BEFORE:-}
runs=${RUNS:-3}
names=${NAMES:-short}
work=${WORKDIR:-/tmp/valdex-bench-manifest}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000000 100000)
for tool in hyperfine python3 tar zstd /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run ./dev.sh deps)" >&2; exit 1; }
done
[ -x "$valdex_bin" ] || { echo "build first: ./dev.sh build" >&2; exit 1; }
[ -z "$before_bin" ] || [ -x "$before_bin" ] || { echo "no program $before_bin" >&2; exit 1; }
case "$names" in short|long) ;; *) echo "NAMES is short or long" >&2; exit 2 ;; esac
mkdir -p "$work"

# make_payload COUNT DIR: DIR/payload/.valdex/_velnor/{manifest.json,payload.tar.zst},
# DIR/empty/ and DIR/complete/ with every listed file.
make_payload() {
    python3 - "$1" "$2" "$names" <<'PY'
import os, subprocess, sys
count, out, names = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def name(i):
    if names == "long":
        return f"lib/python3/site-packages/pkg{i // 1000:04d}/module_{i:06d}.py"
    return f"d{i // 1000:04d}/f{i % 1000:04d}.bin"
res = os.path.join(out, "payload", ".valdex", "_velnor")
os.makedirs(res, exist_ok=True)
EMPTY_XXH64 = "ef46db3751d8e999"
# The layout valdex-pack writes: indented by 4, CR LF, no final line break.
with open(os.path.join(res, "manifest.json"), "w", newline="") as f:
    f.write('{\r\n    "app_name": "Tessel",\r\n    "app_version": {\r\n'
            '        "major": 1,\r\n        "minor": 0,\r\n        "patch": null\r\n    },\r\n'
            '    "archive_file": "payload.tar.zst",\r\n    "archive_type": "zstd",\r\n'
            '    "binaries": {')
    for i in range(count):
        f.write(f'{"," if i else ""}\r\n        "{name(i)}": {{\r\n'
                f'            "size": 0,\r\n            "hash": "{EMPTY_XXH64}",\r\n'
                f'            "mtime": "2024-01-01 {i // 3600 % 24:02d}:{i // 60 % 60:02d}:{i % 60:02d}'
                f'.{i % 999999 + 1:06d}+01:00"\r\n        }}')
    f.write('\r\n    }\r\n}' if count else '}\r\n}')
complete = os.path.join(out, "complete")
os.makedirs(os.path.join(out, "empty"), exist_ok=True)
made = set()
for i in range(count):
    path = os.path.join(complete, name(i))
    folder = os.path.dirname(path)
    if folder not in made:
        os.makedirs(folder, exist_ok=True)
        made.add(folder)
    os.close(os.open(path, os.O_WRONLY | os.O_CREAT, 0o644))
# The archive is only looked at when nothing is to be done: one member will do.
first = name(0) if count else "d0000/f0000.bin"
if not count:
    os.makedirs(os.path.join(complete, os.path.dirname(first)), exist_ok=True)
    open(os.path.join(complete, first), "w").close()
tar = subprocess.run(["tar", "-C", complete, "-cf", "-", first], check=True, capture_output=True)
with open(os.path.join(res, "payload.tar.zst"), "wb") as f:
    f.write(subprocess.run(["zstd", "-q", "-c"], input=tar.stdout, check=True,
                           capture_output=True).stdout)
open(os.path.join(out, "made"), "w").write(f"{count} {names}\n")
PY
}

payload_for() {  # COUNT -> directory, made when missing
    local dir=$work/$names-$1
    if [ "$(cat "$dir/made" 2>/dev/null)" != "$1 $names" ]; then
        echo "making a payload of $1 entries in $dir" >&2
        rm -rf "$dir"
        make_payload "$1" "$dir"
    fi
    echo "$dir"
}

# The programs are timed as copies beside their manifest, as installed.
install_programs() {  # DIR
    cp "$valdex_bin" "$1/payload/valdex"
    [ -z "$before_bin" ] || cp "$before_bin" "$1/payload/valdex-before"
}

command_for() {  # CASE DIR PROGRAM
    case "$1" in
        list) echo "$2/payload/$3 list" ;;
        verify-empty) echo "$2/payload/$3 verify $2/empty" ;;
        verify-complete) echo "$2/payload/$3 verify $2/complete" ;;
        extract-nothing) echo "$2/payload/$3 extract $2/complete" ;;
    esac
}
cases=(list verify-empty verify-complete extract-nothing)

peak_kib() {  # COMMAND -> maximum resident set in KiB
    /usr/bin/time -v sh -c "$1 >/dev/null 2>&1" 2>&1 >/dev/null |
        awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'
}

programs=(valdex)
[ -z "$before_bin" ] || programs=(valdex valdex-before)
baseline=$(payload_for 0)
install_programs "$baseline"
results=$work/results
rm -rf "$results"
mkdir -p "$results"
for count in "${counts[@]}"; do
    dir=$(payload_for "$count")
    install_programs "$dir"
    for name in "${cases[@]}"; do
        for ((round = 1; round <= runs; round++)); do
            order=("${programs[@]}")
            ((round % 2)) || order=($(printf '%s\n' "${programs[@]}" | tac))
            for program in "${order[@]}"; do
                # verify-empty ends with status 1: every file is missing.
                hyperfine --style none --runs 1 -i --export-json \
                    "$results/$count.$name.$program.$round.json" \
                    "$(command_for "$name" "$dir" "$program")" </dev/null >/dev/null 2>&1
            done
        done
        for program in "${programs[@]}"; do
            echo "$count $name $program $(peak_kib "$(command_for "$name" "$dir" "$program")") \
$(peak_kib "$(command_for "$name" "$baseline" "$program")")" >>"$results/peaks.txt"
        done
    done
done

python3 - "$results" "$runs" "${programs[@]}" <<'PY'
import json, statistics, sys
results, runs, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
peaks = {}
for line in open(f"{results}/peaks.txt"):
    count, name, program, peak, base = line.split()
    peaks[(count, name, program)] = (int(peak), int(base))
def median(count, name, program):
    return statistics.median(
        json.load(open(f"{results}/{count}.{name}.{program}.{r}.json"))["results"][0]["median"]
        for r in range(1, runs + 1))
head = "| entries | case |"
rule = "|---|---|"
for program in programs:
    head += f" {program} (s) | {program} peak (MiB) | {program} B/entry |"
    rule += "---|---|---|"
if len(programs) == 2:
    head += " time ratio | memory ratio |"
    rule += "---|---|"
print(head)
print(rule)
for (count, name, program) in list(peaks):
    if program != programs[0]:
        continue
    row = f"| {int(count):,} | {name} |"
    times, mems = [], []
    for p in programs:
        peak, base = peaks[(count, name, p)]
        t = median(count, name, p)
        times.append(t)
        mems.append(peak)
        row += f" {t:.3f} | {peak / 1024:.1f} | {(peak - base) * 1024 / int(count):.0f} |"
    if len(programs) == 2:
        row += f" {times[0] / times[1]:.3f} | {mems[0] / mems[1]:.3f} |"
    print(row)
PY
