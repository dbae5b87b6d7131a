#!/usr/bin/env bash
# extract.sh small|large [WORKDIR]
#
# Measures valdex extract side by side with the system's tools on a realistic
# payload (real binaries of this machine, made by make_payload.sh), with
# hyperfine for wall time and /usr/bin/time -v for peak memory:
#
#   fresh install, archive made by valdex-pack (multi-block xz) vs tar -xJf
#   fresh install, single-block archive made by tar + xz      vs tar -xJf
#   nothing to do (all files present and right)               vs xxhsum -H1 -c
#   a tenth of the files changed                              vs a fresh install
#   fresh install from 7z                                     vs 7zz x
#
# Needs the release build (./dev.sh build). Prints a table of medians, ratios
# and peak memory; the raw hyperfine results stay in WORKDIR/results/.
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
for tool in hyperfine xz 7zz xxhsum /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run ./dev.sh deps)" >&2; exit 1; }
done
[ -x "$valdex_bin" ] && [ -x "$pack_bin" ] || { echo "build first: ./dev.sh build" >&2; exit 1; }

mkdir -p "$work/results"
payload=$work/payload
if [ ! -f "$payload/payload.tar.xz" ]; then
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
rm -rf "$work/packed"
"$pack_bin" "$payload/tree" "$work/packed" --exe "$valdex_bin" >&2
make_installer single "$payload/manifest.json" "$payload/payload.tar.xz"
make_installer sevenzip "$payload/manifest-7z.json" "$payload/payload.7z"

dest=$work/dest
fresh="$here/fresh.sh $dest"
hf() {  # NAME COMMAND...
    local name=$1; shift
    hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/results/$name.json" "$@" >&2
}
hf fresh-packed -n valdex "$fresh $work/packed/valdex -q extract $dest" \
    -n tar "$fresh tar -xJf $payload/payload.tar.xz -C $dest"
hf fresh-single -n valdex "$fresh $work/single/valdex -q extract $dest" \
    -n tar "$fresh tar -xJf $payload/payload.tar.xz -C $dest"
hf fresh-7z -n valdex "$fresh $work/sevenzip/valdex -q extract $dest" \
    -n 7zz "$fresh 7zz x -bso0 -bsp0 -o$dest $payload/payload.7z"

"$work/packed/valdex" -q extract "$dest"
cp "$payload/hashes.xxh64" "$dest/.hashes.xxh64"
hf nothing-to-do -n valdex "$work/packed/valdex -q extract $dest" \
    -n xxhsum "cd $dest && xxhsum -H1 -q -c .hashes.xxh64"

# A tenth of the files get other content of the same size.
cat > "$work/spoil.sh" <<SPOIL
#!/bin/sh
cd "$dest" && awk 'NR % 10 == 0' "$payload/files.txt" | while IFS= read -r f; do
    [ -s "\$f" ] && printf 'X' | dd of="\$f" bs=1 count=1 conv=notrunc status=none
done; true
SPOIL
chmod +x "$work/spoil.sh"
hf tenth-changed --prepare "$work/spoil.sh" -n valdex "$work/packed/valdex -q extract $dest" \
    -n fresh "$fresh $work/packed/valdex -q extract $dest"

peak() {  # COMMAND... -> peak resident set in MiB
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {printf "%.1f", $2 / 1024}'
}
median() { python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results']; print(' '.join('%.3f' % x['median'] for x in r))" "$1"; }

printf '\n| case | valdex median (s) | reference | reference median (s) | ratio | valdex peak (MiB) |\n|---|---|---|---|---|---|\n'
row() {  # NAME REFERENCE PEAK
    read -r a b < <(median "$work/results/$1.json")
    printf '| %s | %s | %s | %s | %.2f | %s |\n' "$1" "$a" "$2" "$b" "$(python3 -c "print($a / $b)")" "$3"
}
rm -rf "$dest"; row fresh-packed "tar -xJf" "$(peak "$work/packed/valdex" -q extract "$dest")"
rm -rf "$dest"; row fresh-single "tar -xJf" "$(peak "$work/single/valdex" -q extract "$dest")"
rm -rf "$dest"; row fresh-7z "7zz x" "$(peak "$work/sevenzip/valdex" -q extract "$dest")"
rm -rf "$dest"; "$work/packed/valdex" -q extract "$dest"
row nothing-to-do "xxhsum -H1 -c" "$(peak "$work/packed/valdex" -q extract "$dest")"
"$work/spoil.sh"
row tenth-changed "fresh install" "$(peak "$work/packed/valdex" -q extract "$dest")"
