#!/usr/bin/env bash
# windows-test.sh [BUILD_DIR]
#
# Tests the Windows build (default build/windows) under wine:
#   1. the unit test programs of the modules with portable or Windows code
#      (ctest --preset windows: each program is one test run under wine);
#   2. the installer end to end (tar.xz, tar.zst, 7z, bundled from the copy
#      stripped for shipping, and cut short): payloads packed on Linux by the Linux
#      valdex-pack ($VALDEX_PACK, else the test, dev or release build's, else
#      one built with the dev preset) and installed by valdex.exe under wine.
#
# Ends with "N passed, N failed" for the end-to-end checks; the exit status
# is non-zero when anything failed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/windows}" && pwd)
EXE=$BUILD/src/valdex/cli/valdex.exe
# The copy stripped for shipping, which the bundle is made of.
SHIPPED=$BUILD/src/tools/pack/valdex.exe
WINE=$ROOT/scripts/wine-run

find_pack() {
    [ -n "${VALDEX_PACK:-}" ] && { echo "$VALDEX_PACK"; return; }
    local preset
    for preset in test dev release; do
        [ -x "$ROOT/build/$preset/src/tools/pack/valdex-pack" ] &&
            { echo "$ROOT/build/$preset/src/tools/pack/valdex-pack"; return; }
    done
    (cd "$ROOT" && cmake --preset dev >/dev/null && cmake --build --preset dev --target valdex-pack >/dev/null)
    echo "$ROOT/build/dev/src/tools/pack/valdex-pack"
}

# ---- 1. unit tests -----------------------------------------------------------
unit_tests() {
    # Bounded, so that a hang under wine fails the step instead of holding CI.
    (cd "$ROOT" && ctest --preset windows -L windows --timeout 600 -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}")
}

# ---- 2. the installer end to end -------------------------------------------
PASSED=0
FAILED=0
pass() { PASSED=$((PASSED + 1)); echo "  ok: $1"; }
fail() { FAILED=$((FAILED + 1)); echo "  FAILED: $1" >&2; }
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# run_exe DIR ARGS...: valdex.exe (or any program) under wine in DIR, for at
# most two minutes (a hang fails the check, status 124); sets STATUS, OUT and
# ERR.
run_exe() {
    local dir=$1
    shift
    STATUS=0
    (cd "$dir" && QV_STDOUT_IS_TERMINAL=0 timeout 120 "$WINE" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt") || STATUS=$?
    OUT=$(cat "$WORK/out.txt")
    ERR=$(cat "$WORK/err.txt")
}

contains() { [[ "$1" == *"$2"* ]]; }

# Every file below $1 is in $2 with the same bytes, and nothing else is
# there but the installer's record of what it installed.
same_tree() { diff -r -x .valdex-installed.json "$1" "$2" >/dev/null; }

# Every file below $1 has in $2 the same modification time, to the
# microsecond that the manifest records.
same_mtimes() {
    local src=$1 dest=$2 f a b
    while IFS= read -r -d '' f; do
        a=$(stat -c %.6Y "$src/$f")
        b=$(stat -c %.6Y "$dest/$f")
        [ "$a" = "$b" ] || { echo "    $f: $b, not $a" >&2; return 1; }
    done < <(cd "$src" && find . -type f -print0)
}

make_payload() {
    local src=$1
    mkdir -p "$src/bin" "$src/lib/deep" "$src/données"
    head -c 3000000 /dev/urandom >"$src/bin/tool.exe"
    head -c 200000 /dev/zero | tr '\0' 'x' >"$src/lib/deep/data.dll"
    printf 'hello\r\n' >"$src/readme.txt"
    printf 'été\n' >"$src/données/café.txt"
    # A decomposed name (e + combining acute): the 7z reader composes every
    # name it reads, and the listed name must still be found.
    printf 'nfd\n' >"$src/données/$(printf 'decompose\xcc\x81').txt"
    : >"$src/empty.txt"
    # Times with fractions of a second, in summer and in winter.
    touch -d '2023-07-01 12:34:56.123456' "$src/bin/tool.exe"
    touch -d '2021-01-15 08:00:00.5' "$src/readme.txt"
    touch -d '2001-09-09 01:46:40' "$src/empty.txt"
}

# The DLLs that valdex.exe imports: only Windows' own (ole32 frees the paths
# of the Known Folders, normaliz composes Unicode names), so that the one file runs on a machine where nothing
# else is installed.
only_system_dlls() {
    local dll bad=0
    for dll in $(x86_64-w64-mingw32-objdump -p "$EXE" | awk '/DLL Name:/ { print $3 }'); do
        case "${dll,,}" in
            kernel32.dll | advapi32.dll | shell32.dll | ole32.dll | user32.dll | msvcrt.dll | ws2_32.dll | \
                bcrypt.dll | normaliz.dll) ;;
            *) echo "    imports $dll" >&2; bad=1 ;;
        esac
    done
    return $bad
}

end_to_end() {
    local pack
    pack=$(find_pack)
    WORK=$(mktemp -d)
    trap 'rm -rf "$WORK"' RETURN
    echo "end-to-end: $EXE, packed by $pack"
    check "valdex.exe imports only system DLLs" only_system_dlls
    make_payload "$WORK/src"
    "$pack" "$WORK/src" "$WORK/out" --template "$EXE" >/dev/null
    "$pack" "$WORK/src" "$WORK/bundle" --template "$SHIPPED" --bundle >/dev/null
    "$pack" "$WORK/src" "$WORK/sevenzip" --template "$EXE" --archive-type 7zip >/dev/null
    "$pack" "$WORK/src" "$WORK/zstd" --template "$EXE" --archive-type zstd >/dev/null
    mkdir -p "$WORK/cwd"

    echo "installer directory, fresh destination"
    run_exe "$WORK/cwd" "$WORK/out/valdex.exe" extract target
    check "exit status 0" [ "$STATUS" = 0 ]
    check "says it extracted" contains "$OUT" "Binaries extracted successfully."
    check "files byte-identical" same_tree "$WORK/src" "$WORK/cwd/target"
    check "modification times kept" same_mtimes "$WORK/src" "$WORK/cwd/target"
    [ "$STATUS" = 0 ] || printf '%s\n%s\n' "$OUT" "$ERR" >&2

    echo "nothing to do"
    run_exe "$WORK/cwd" "$WORK/out/valdex.exe" extract target
    check "exit status 0" [ "$STATUS" = 0 ]
    check "says already extracted" contains "$OUT" "Binaries already extracted."

    echo "one file changed"
    printf 'changed' >"$WORK/cwd/target/readme.txt"
    run_exe "$WORK/cwd" "$WORK/out/valdex.exe" extract target
    check "exit status 0" [ "$STATUS" = 0 ]
    check "takes one file" contains "$OUT" "1 files (7 bytes) to be decompressed."
    check "files byte-identical" same_tree "$WORK/src" "$WORK/cwd/target"
    check "modification times kept" same_mtimes "$WORK/src" "$WORK/cwd/target"
    check "records what it installed" [ -f "$WORK/cwd/target/.valdex-installed.json" ]

    echo "uninstall, and its second run"
    printf 'mine' >"$WORK/cwd/target/lib/mine.txt"
    run_exe "$WORK/cwd" "$WORK/out/valdex.exe" uninstall target
    check "exit status 0" [ "$STATUS" = 0 ]
    check "says it uninstalled" contains "$OUT" "Binaries uninstalled successfully."
    check "only the file it never installed is left" \
        [ "$(cd "$WORK/cwd/target" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./lib ./lib/mine.txt " ]
    run_exe "$WORK/cwd" "$WORK/out/valdex.exe" uninstall target
    check "second run: exit status 0" [ "$STATUS" = 0 ]
    check "second run: nothing to remove" contains "$OUT" "Nothing to remove"
    rm -rf "$WORK/cwd/target"

    echo "bundled single-file installer"
    run_exe "$WORK/cwd" "$WORK/bundle/valdex.exe" extract "$WORK/bundled"
    check "exit status 0" [ "$STATUS" = 0 ]
    check "says it extracted" contains "$OUT" "Binaries extracted successfully."
    check "files byte-identical" same_tree "$WORK/src" "$WORK/bundled"
    check "modification times kept" same_mtimes "$WORK/src" "$WORK/bundled"
    [ "$STATUS" = 0 ] || printf '%s\n%s\n' "$OUT" "$ERR" >&2
    run_exe "$WORK/cwd" "$WORK/bundle/valdex.exe" extract "$WORK/bundled"
    check "second run says already extracted" contains "$OUT" "Binaries already extracted."
    run_exe "$WORK/cwd" "$WORK/bundle/valdex.exe" list
    check "list: exit status 0" [ "$STATUS" = 0 ]
    check "list reads the manifest" contains "$OUT" "readme.txt"
    head -c -20 "$WORK/bundle/valdex.exe" >"$WORK/bundle/cut.exe"
    run_exe "$WORK/cwd" "$WORK/bundle/cut.exe" list
    check "a bundle cut short: exit status 1" [ "$STATUS" = 1 ]
    check "says the program file is damaged" contains "$OUT" \
        "is damaged: its bundled resources are truncated or were extended"

    echo "a 7z payload"
    run_exe "$WORK/sevenzip" "$WORK/sevenzip/valdex.exe" extract target
    check "exit status 0" [ "$STATUS" = 0 ]
    check "files byte-identical" same_tree "$WORK/src" "$WORK/sevenzip/target"
    check "modification times kept" same_mtimes "$WORK/src" "$WORK/sevenzip/target"

    echo "a zstd payload"
    run_exe "$WORK/zstd" "$WORK/zstd/valdex.exe" extract target
    check "exit status 0" [ "$STATUS" = 0 ]
    check "files byte-identical" same_tree "$WORK/src" "$WORK/zstd/target"
    check "modification times kept" same_mtimes "$WORK/src" "$WORK/zstd/target"
    [ "$STATUS" = 0 ] || printf '%s\n%s\n' "$OUT" "$ERR" >&2

    echo "a destination past 260 characters, named in UTF-16"
    local deep=cible-été i
    for i in 1 2 3 4 5 6; do deep=$deep/répertoire-目录-$i-$(printf 'd%.0s' {1..30}); done
    run_exe "$WORK/cwd" "$WORK/out/valdex.exe" extract "$deep"
    check "exit status 0" [ "$STATUS" = 0 ]
    check "path longer than 260" [ "${#deep}" -gt 260 ]
    check "files byte-identical" same_tree "$WORK/src" "$WORK/cwd/$deep"
    check "modification times kept" same_mtimes "$WORK/src" "$WORK/cwd/$deep"
    [ "$STATUS" = 0 ] || printf '%s\n%s\n' "$OUT" "$ERR" >&2

    # Each: how the manifest's names are changed, and what the refusal says.
    local manifest=$WORK/out/.valdex/_velnor/manifest.json long_name
    long_name=$(printf 'n%.0s' {1..256})
    cp "$manifest" "$WORK/manifest.json"
    refused() {
        echo "a manifest that Windows cannot install: $1"
        cp "$WORK/manifest.json" "$manifest"
        sed -i "$2" "$manifest"
        run_exe "$WORK/cwd" "$WORK/out/valdex.exe" extract refused
        check "exit status 1" [ "$STATUS" = 1 ]
        check "says why" contains "$OUT" "$3"
        check "nothing written" [ ! -e "$WORK/cwd/refused" ]
    }
    refused "a device name" 's|"readme.txt"|"aux.txt"|' "Refusing unsafe path 'aux.txt'"
    refused "the console's device name" 's|"readme.txt"|"CONIN$.txt"|' "'CONIN\$.txt' is a device name"
    # The case folding table generated for this build, beyond Latin.
    refused "full-width letters that differ in case" \
        's|"readme.txt"|"\\uff21.txt"|; s|"empty.txt"|"\\uff41.txt"|' "differs only in letter case"
    refused "a name longer than NTFS holds" "s|\"readme.txt\"|\"$long_name\"|" \
        "has 256 UTF-16 units, and the longest name that Windows file systems hold has 255"
    cp "$WORK/manifest.json" "$manifest"

    echo
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" = 0 ]
}

START=$SECONDS
unit_tests
echo "windows-test: unit tests $((SECONDS - START)) s"
START=$SECONDS
end_to_end
echo "windows-test: end to end $((SECONDS - START)) s"
