#!/usr/bin/env bash
# extract.sh small|large [WORKDIR]
#
# Measures valdex extract side by side with the system's tools on a realistic
# payload (real binaries of this machine, made by make_payload.sh), with
# hyperfine for wall time and /usr/bin/time -v for peak memory:
#
#   fresh-packed   archive made by valdex-pack (multi-block xz)   vs tar -xJf
#   fresh-single   one-block tar.xz made by tar + xz               vs tar -xJf
#   fresh-7z       7z made by 7zz                                  vs 7zz x
#   fresh-zstd     valdex-pack --archive-type zstd                 vs tar -I zstd -xf of it
#   fresh-zstd-xz  the same install                                vs tar -xJf (one-block xz)
#   nothing-to-do  all files present and right                     vs xxhsum -H1 -c
#   tenth-changed  a tenth of the files changed                    vs a fresh install
#   last-missing-xz    the last file in archive order missing      vs nothing-to-do (xz)
#   last-missing-zstd  the same, zstd installer                    vs nothing-to-do (zstd)
#
# The sizes of the packer's xz and zstd archives, and their ratio, follow the table.
#
# The two commands of a case are timed in alternation, one run each per
# round (RUNS rounds, default 5), so that a machine whose speed drifts
# during the benchmark weighs on both alike; the ratio is that of the
# medians. Every fresh install starts from an empty destination, made by
# fresh.sh as an untimed hyperfine --prepare step.
#
# CASES (a regular expression, default all) picks cases by name, e.g.
# CASES='fresh-single|fresh-7z'.
#
# Needs the release build (./dev.sh build). Prints a table of commands,
# medians, ratios and peak memory; the raw hyperfine results stay in
# WORKDIR/results/.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
size=${1:-small}
work=${2:-/tmp/valdex-bench-$size}
runs=${RUNS:-5}
build=${BUILD:-$top/build/release}
valdex_bin=$build/src/valdex/cli/valdex
pack_bin=$build/src/tools/pack/valdex-pack
for tool in hyperfine xz zstd 7zz xxhsum python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run ./dev.sh deps)" >&2; exit 1; }
done
[ -x "$valdex_bin" ] && [ -x "$pack_bin" ] || { echo "build first: ./dev.sh build" >&2; exit 1; }

mkdir -p "$work"
rm -rf "$work/results"
mkdir -p "$work/results"
payload=$work/payload
if [ ! -f "$payload/payload.tar.xz" ] || [ ! -f "$payload/payload.7z" ]; then
    "$here/make_payload.sh" "$size" "$payload" >&2
fi

# Installers: the program with its resource directory beside it.
make_installer() {  # NAME MANIFEST ARCHIVE...
    local dir=$work/$1 manifest=$2; shift 2
    rm -rf "$dir"; mkdir -p "$dir/.valdex/_velnor"
    cp "$valdex_bin" "$dir/valdex"
    cp "$manifest" "$dir/.valdex/_velnor/manifest.json"
    for a in "$@"; do ln -s "$a" "$dir/.valdex/_velnor/"; done
}
# Packing takes minutes on a large payload: an installer is packed again
# only when the packer, the program or the payload is newer than its archive.
pack() {  # DIR ARCHIVE PACKER-OPTION...
    local dir=$1 archive=$2; shift 2
    if [ ! -f "$archive" ] || [ "$valdex_bin" -nt "$archive" ] || [ "$pack_bin" -nt "$archive" ] ||
        [ "$payload/payload.tar.xz" -nt "$archive" ]; then
        rm -rf "$dir"
        "$pack_bin" "$payload/tree" "$dir" "$@" --template "$valdex_bin" >&2
    fi
}
pack "$work/packed" "$work/packed/.valdex/_velnor/payload.tar.xz"
zstd_archive=$work/packed-zstd/.valdex/_velnor/payload.tar.zst
pack "$work/packed-zstd" "$zstd_archive" --archive-type zstd
make_installer single "$payload/manifest.json" "$payload/payload.tar.xz"
make_installer sevenzip "$payload/manifest-7z.json" "$payload/payload.7z"

dest=$work/dest
# The nothing-to-do and tenth-changed cases start from a complete install
# (and a list of hashes for xxhsum).
cat > "$work/complete.sh" <<COMPLETE
#!/bin/sh
set -e
$work/packed/valdex -q extract $dest
cp $payload/hashes.xxh64 $dest/.hashes.xxh64
COMPLETE
# A complete install without the last file in archive order (the packer's
# manifest lists the files in that order).
last=$(python3 -c 'import json, sys; print(list(json.load(open(sys.argv[1]))["binaries"])[-1].replace("\\", "/"))' \
    "$work/packed/.valdex/_velnor/manifest.json")
cat > "$work/last-missing.sh" <<LAST
#!/bin/sh
set -e
$work/complete.sh
rm "$dest/$last"
LAST
# A tenth of the files get other content of the same size.
cat > "$work/spoil.sh" <<SPOIL
#!/bin/sh
$work/complete.sh
cd "$dest" && awk 'NR % 10 == 0' "$payload/files.txt" | while IFS= read -r f; do
    [ -s "\$f" ] && printf 'X' | dd of="\$f" bs=1 count=1 conv=notrunc status=none
done; true
SPOIL
chmod +x "$work/complete.sh" "$work/spoil.sh" "$work/last-missing.sh"

# One case a line: name | prepare | valdex command | reference | prepare | reference command.
# A prepare command runs before each timed run, untimed: an empty destination
# for a fresh install, a complete or a spoilt one for the others.
empty="$here/fresh.sh $dest true"
cases=$(cat <<CASES
fresh-packed|$empty|$work/packed/valdex -q extract $dest|tar -xJf|$empty|tar -xJf $payload/payload.tar.xz -C $dest
fresh-single|$empty|$work/single/valdex -q extract $dest|tar -xJf|$empty|tar -xJf $payload/payload.tar.xz -C $dest
fresh-7z|$empty|$work/sevenzip/valdex -q extract $dest|7zz x|$empty|7zz x -bso0 -bsp0 -o$dest $payload/payload.7z
fresh-zstd|$empty|$work/packed-zstd/valdex -q extract $dest|tar -I zstd -xf|$empty|tar -I zstd -xf $zstd_archive -C $dest
fresh-zstd-xz|$empty|$work/packed-zstd/valdex -q extract $dest|tar -xJf|$empty|tar -xJf $payload/payload.tar.xz -C $dest
nothing-to-do|$work/complete.sh|$work/packed/valdex -q extract $dest|xxhsum -H1 -c|$work/complete.sh|cd $dest && xxhsum -H1 -q -c .hashes.xxh64
tenth-changed|$work/spoil.sh|$work/packed/valdex -q extract $dest|fresh install|$empty|$work/packed/valdex -q extract $dest
last-missing-xz|$work/last-missing.sh|$work/packed/valdex -q extract $dest|nothing to do|$work/complete.sh|$work/packed/valdex -q extract $dest
last-missing-zstd|$work/last-missing.sh|$work/packed-zstd/valdex -q extract $dest|nothing to do|$work/complete.sh|$work/packed-zstd/valdex -q extract $dest
CASES
)
cases=$(grep -E "^(${CASES:-.*})\|" <<<"$cases") || { echo "no case matches '$CASES'" >&2; exit 1; }

time_once() {  # JSON PREPARE COMMAND
    local prepare=()
    [ -n "$2" ] && prepare=(--prepare "$2")
    hyperfine --style none --runs 1 "${prepare[@]}" --export-json "$1" "$3" </dev/null >/dev/null 2>&1 ||
        { echo "failed: $3" >&2; exit 1; }
}

# Round 0 warms the page cache and is not counted.
for ((round = 0; round <= runs; round++)); do
    echo "round $round of $runs" >&2
    while IFS='|' read -r name vprep vcmd rlabel rprep rcmd; do
        if ((round % 2)); then
            time_once "$work/results/$name.valdex.$round.json" "$vprep" "$vcmd"
            time_once "$work/results/$name.reference.$round.json" "$rprep" "$rcmd"
        else
            time_once "$work/results/$name.reference.$round.json" "$rprep" "$rcmd"
            time_once "$work/results/$name.valdex.$round.json" "$vprep" "$vcmd"
        fi
    done <<<"$cases"
done

peak() {  # PREPARE COMMAND -> peak resident set in MiB
    [ -n "$1" ] && sh -c "$1" </dev/null >/dev/null
    /usr/bin/time -v sh -c "$2" 2>&1 </dev/null >/dev/null | awk -F: '/Maximum resident/ {printf "%.1f", $2 / 1024}'
}

table='
import json, statistics, sys
results, name, reference, vpeak, rpeak, runs = sys.argv[1:]
def median(who):
    return statistics.median(
        json.load(open(f"{results}/{name}.{who}.{r}.json"))["results"][0]["median"]
        for r in range(1, int(runs) + 1))
v, r = median("valdex"), median("reference")
print(f"| {name} | valdex -q extract | {v:.3f} | {reference} | {r:.3f} | {v / r:.3f} | {vpeak} | {rpeak} |")
'
printf '\n| case | valdex command | median (s) | reference command | median (s) | ratio | valdex peak (MiB) | reference peak (MiB) |\n'
printf '|---|---|---|---|---|---|---|---|\n'
while IFS='|' read -r name vprep vcmd rlabel rprep rcmd; do
    vpeak=$(peak "$vprep" "$vcmd")
    rpeak=$(peak "$rprep" "$rcmd")
    python3 -c "$table" "$work/results" "$name" "$rlabel" "$vpeak" "$rpeak" "$runs" </dev/null
done <<<"$cases"

xz_size=$(stat -c %s "$work/packed/.valdex/_velnor/payload.tar.xz")
zstd_size=$(stat -c %s "$zstd_archive")
python3 -c 'import sys; x, z = map(int, sys.argv[1:]); print(f"\narchive sizes: packer xz {x / 1e6:.1f} MB, packer zstd {z / 1e6:.1f} MB, ratio {z / x:.3f}")' \
    "$xz_size" "$zstd_size"
