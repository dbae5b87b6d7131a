#!/usr/bin/env bash
# dev.sh: one entry point for setting up, building, testing and trying valdex.
#
#   ./dev.sh deps     install the Debian packages the project needs (when missing)
#   ./dev.sh build    configure and build the release preset
#   ./dev.sh test     deps + formatting check + build the sanitizer preset + run
#                     every test, then the threaded engine and installer tests
#                     under ThreadSanitizer, then check that the release build's
#                     valdex needs only the C library
#   ./dev.sh demo     deps + build + pack a sample payload and install it twice
#   ./dev.sh package  build the release preset, make the Debian package
#                     (build/release/valdex_*.deb) and check it with lintian
#   ./dev.sh windows  cross-build build/windows/.../valdex.exe and the Windows
#                     test programs (the mingw-w64 toolchain, wine and the
#                     dependencies built from Debian's sources come first)
#   ./dev.sh windows-test   windows + run its tests under wine
#   ./dev.sh fuzz [SECONDS]  build the fuzz targets (clang, libFuzzer) and run each
#                     for SECONDS (default 300); CI runs them for 10 seconds each
#   ./dev.sh format   reformat the sources with clang-format
#   ./dev.sh format-check   fail when a source differs from .clang-format
#
# JOBS=N (e.g. JOBS=4 ./dev.sh test) sets how many jobs builds and tests run at once.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libarchive-dev liblzma-dev libxxhash-dev nlohmann-json3-dev
    libzstd-dev liblz4-dev libacl1-dev nettle-dev zlib1g-dev
    libyaml-dev libfmt-dev libexpat1-dev libbz2-dev
    xz-utils zstd 7zip xxhash bzip2 clang-format hyperfine tzdata
    help2man dpkg-dev unicode-data
)
# Only for the Windows build, so the Linux steps stay lean.
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev
)
# Only for checking the Debian package.
PACKAGE_PACKAGES=(
    lintian
)
# Only for the fuzz targets: libFuzzer comes with clang's run-time libraries.
FUZZ_PACKAGES=(
    clang-16 libclang-rt-16-dev
)

deps() {
    install_missing "${PACKAGES[@]}"
}

# wine recommends a desktop's worth of packages (sound, fonts, GStreamer)
# that running console programs does not need.
windows_deps() {
    INSTALL_OPTIONS=--no-install-recommends install_missing "${WINDOWS_PACKAGES[@]}"
}

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ${INSTALL_OPTIONS:-} \
        "${missing[@]}" >/dev/null
}

windows() {
    deps
    windows_deps
    # The dependencies' build is long and CPU-heavy: it yields to interactive work.
    timed "windows deps" nice -n 10 ./scripts/windows-deps.sh >/dev/null
    cmake --preset windows >/dev/null
    # valdex.exe and the test programs that run under wine (windows_tests in
    # CMakeLists.txt), nothing more.
    timed "windows build" cmake --build --preset windows -j "$(jobs)" --target windows_tests
}

timed() {  # timed NAME COMMAND...: runs the command and says how long it took
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "dev.sh: $name took $((SECONDS - start)) s" >&2
}

# The C++ sources git tracks, NUL-separated.
sources() { git ls-files -z -- '*.cpp' '*.h'; }

format_check() {
    sources | xargs -0 clang-format --dry-run --Werror ||
        { echo "dev.sh: sources differ from .clang-format; run ./dev.sh format" >&2; return 1; }
}

# No source includes <iostream>: with g++ 12 its static initialiser builds the
# standard streams and the locale at every start of the program, used or not
# (see src/brix/os/standard_streams.h).
iostream_check() {
    local found
    found=$(grep -rlE --include='*.cpp' --include='*.h' '^#include <iostream>' src || true)
    [ -z "$found" ] ||
        { echo "dev.sh: use brix/os/standard_streams.h instead of <iostream> in:" $found >&2; return 1; }
}

# JOBS=N limits builds and test runs to N jobs (default: every CPU).
jobs() { echo "${JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

build() {
    local preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(jobs)"
}

case "${1:-}" in
    deps) deps ;;
    build) deps; build release ;;
    test)
        deps
        format_check
        iostream_check
        build test
        ctest --preset test -j "$(jobs)"
        # The threaded paths (decoding ahead, writing beside decoding, checking
        # files on a pool, the Ctrl+C flag they poll, compressing log files
        # beside logging) once more under ThreadSanitizer: only the programs
        # that run them are built there, so the other test entries are skipped.
        cmake --preset tsan >/dev/null
        cmake --build --preset tsan -j "$(jobs)" --target test_valdex_archive test_valdex_extract \
            test_brix_errors test_brix_logging
        ctest --preset tsan -j "$(jobs)" -E '_NOT_BUILT$'
        # The shipped program must need nothing but the C library; sanitizer
        # builds link their own run-time libraries, so the release build's
        # program is checked.
        cmake --preset release >/dev/null
        cmake --build --preset release -j "$(jobs)" --target test_valdex_cli
        build/release/src/valdex/cli/test_valdex_cli --gtest_filter='SelfContainedTest.*'
        ;;
    demo)
        deps
        build release
        ./scripts/demo.sh build/release
        ;;
    package)
        deps
        install_missing "${PACKAGE_PACKAGES[@]}"
        build release
        (cd build/release && cpack -G DEB >/dev/null)
        # Errors fail; warnings and notes are shown.
        lintian --fail-on error build/release/valdex_*.deb
        ;;
    windows) windows ;;
    windows-test)
        windows
        timed "windows tests" ./scripts/windows-test.sh build/windows
        ;;
    fuzz)
        deps
        install_missing "${FUZZ_PACKAGES[@]}"
        tests/fuzz/run.sh "${2:-300}"
        ;;
    format)
        sources | xargs -0 clang-format -i
        ;;
    format-check)
        deps
        format_check
        iostream_check
        ;;
    *)
        sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
