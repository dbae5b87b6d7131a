#!/usr/bin/env bash
# dev.sh: one entry point for setting up, building, testing and trying valdex.
#
#   ./dev.sh deps     install the Debian packages the project needs (when missing)
#   ./dev.sh build    configure and build the release preset
#   ./dev.sh test     deps + build the sanitizer preset + run every test, then
#                     the threaded engine and installer tests under ThreadSanitizer
#   ./dev.sh demo     deps + build + pack a sample payload and install it twice
#   ./dev.sh fuzz [SECONDS]  deps + build the fuzz targets (clang) and run each
#                     for SECONDS (default 300); CI runs them for 20 seconds each
#   ./dev.sh format   reformat the sources with clang-format
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libarchive-dev liblzma-dev libxxhash-dev nlohmann-json3-dev
    libyaml-dev libfmt-dev libexpat1-dev libbz2-dev
    xz-utils 7zip xxhash clang-format hyperfine tzdata
    clang-14 libclang-rt-14-dev
)

deps() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

jobs() { nproc 2>/dev/null || echo 2; }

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
        build test
        ctest --preset test -j "$(jobs)"
        # The threaded paths (decoding ahead, writing beside decoding, checking
        # files on a pool, the Ctrl+C flag they poll) once more under
        # ThreadSanitizer: only the programs that run them are built there, so
        # the other test entries are skipped.
        cmake --preset tsan >/dev/null
        cmake --build --preset tsan -j "$(jobs)" --target test_valdex_archive test_valdex_extract \
            test_brix_errors
        ctest --preset tsan -j "$(jobs)" -E '_NOT_BUILT$'
        ;;
    demo)
        deps
        build release
        ./scripts/demo.sh build/release
        ;;
    fuzz)
        deps
        tests/fuzz/run.sh "${2:-300}"
        ;;
    format)
        find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i
        ;;
    *)
        sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
