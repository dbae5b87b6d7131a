#!/usr/bin/env bash
# windows-deps.sh [WORK_DIR]
#
# Cross-builds the static libraries of the Windows build (zlib, bzip2,
# liblzma, zstd, libarchive, xxhash, nettle, libyaml, expat, fmt,
# nlohmann-json, GoogleTest) from Debian's own source packages with the
# mingw-w64 toolchain.
#
# - Sources come through `apt-get source` with a private sources list and
#   state directory in WORK_DIR/apt (default build/windows-deps): the
#   machine's apt configuration is left alone.
# - The result is cached outside the clone, in
#   ${XDG_CACHE_HOME:-~/.cache}/valdex/windows-deps/KEY, keyed by the source
#   versions, the toolchain and this script: a second run builds nothing.
# - WORK_DIR/prefix is left as a link to the cached prefix, which the
#   `windows` configure preset uses.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mkdir -p "${1:-$ROOT/build/windows-deps}" && cd "${1:-$ROOT/build/windows-deps}" && pwd)
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/valdex/windows-deps
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
HOST=x86_64-w64-mingw32
CC=$HOST-gcc-posix
AR=$HOST-ar
CFLAGS="-O2"
# Compiled objects are shared with earlier builds through ccache when it is there.
LAUNCHER=$(command -v ccache || true)

# Source package names; each builds with the function build_<name> below.
PACKAGES=(zlib bzip2 xz-utils libzstd libarchive xxhash nettle libyaml expat fmtlib nlohmann-json3
          googletest)

APT_DIR=$WORK/apt
SOURCES=$CACHE/sources  # downloaded source packages, shared by every clone
APT=(-o "Dir::Etc::sourcelist=/dev/null" -o "Dir::Etc::sourceparts=$APT_DIR"
     -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache" -o Debug::NoLocking=1
     -o "APT::Sandbox::User=$(id -un)")

step() {  # step NAME COMMAND...: runs the command and says how long it took
    local name=$1 start=$SECONDS
    shift
    "$@"
    printf 'windows-deps: %-16s %4d s\n' "$name" $((SECONDS - start)) >&2
}

# ---- sources ---------------------------------------------------------------

# The Debian archives that the machine's own apt sources name, for source packages.
write_sources_list() {
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
    local list=$APT_DIR/debian-src.sources
    : >"$list"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /debian-archive-keyring/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$list"
    done
    if [ ! -s "$list" ] && [ -f /etc/apt/sources.list ]; then
        awk '$1 == "deb" { $1 = "deb-src"; print }' /etc/apt/sources.list >"$APT_DIR/debian-src.list"
        rm -f "$list"
    fi
    [ -s "$list" ] || [ -s "$APT_DIR/debian-src.list" ] || {
        echo "windows-deps: no Debian archive found in the apt sources" >&2
        exit 1
    }
}

apt_update() {
    apt-get "${APT[@]}" -qq update
}

# The versions of source package $1 in the lists, newest first.
versions_of() {
    local sorted=() v i
    for v in $(apt-cache "${APT[@]}" showsrc "$1" 2>/dev/null | awk '$1 == "Version:" { print $2 }' | sort -u); do
        i=${#sorted[@]}
        sorted+=("$v")
        while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i - 1]}" lt "$v"; do
            sorted[i]=${sorted[i - 1]}
            sorted[i - 1]=$v
            i=$((i - 1))
        done
    done
    printf '%s\n' "${sorted[@]}"
}

# Makes sure one version of package $1 is in $SOURCES and prints its .dsc
# name: the newest that is there already or can be downloaded (an index can
# name a version that its archive no longer holds).
fetch() {
    local pkg=$1 v dsc
    for v in $(versions_of "$pkg"); do
        dsc=${pkg}_${v#*:}.dsc
        if [ ! -f "$SOURCES/$dsc" ]; then
            (cd "$SOURCES" && apt-get "${APT[@]}" -qq source --download-only "$pkg=$v" >/dev/null 2>&1) || continue
        fi
        [ -f "$SOURCES/$dsc" ] && echo "$dsc" && return 0
    done
    echo "windows-deps: no version of the source package $pkg can be fetched" >&2
    return 1
}

fetch_all() {
    mkdir -p "$SOURCES"
    DSCS=()
    local pkg dsc
    for pkg in "${PACKAGES[@]}"; do
        dsc=$(fetch "$pkg")
        DSCS+=("$dsc")
    done
}

# The cache key: what the libraries are built from and with.
cache_key() {
    {
        printf '%s\n' "${DSCS[@]}"
        $CC --version | head -n 1
        dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev 2>/dev/null || true
        cat "$0" "$TOOLCHAIN"
    } | sha256sum | cut -c1-16
}

unpack() {  # unpack DSC: into $SRC/<package>, Debian's patches applied
    local pkg=${1%%_*}
    rm -rf "${SRC:?}/$pkg"
    dpkg-source --no-check -q -x "$SOURCES/$1" "$SRC/$pkg" >/dev/null
}

# ---- builds ------------------------------------------------------------------

cmake_build() {  # cmake_build NAME SOURCE_DIR TARGET|install [CMAKE ARGS...]
    local name=$1 src=$2 target=$3 out=$BLD/$1
    shift 3
    rm -rf "$out"
    cmake -S "$src" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DVALDEX_WINDOWS_DEPS="$STAGE" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_C_COMPILER_LAUNCHER="$LAUNCHER" \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$LAUNCHER" "$@" >"$out.log" 2>&1 ||
        { cat "$out.log" >&2; return 1; }
    ninja -C "$out" -j"$JOBS" "$target" >>"$out.log" 2>&1 || { tail -n 50 "$out.log" >&2; return 1; }
}

compile_c() {  # compile_c NAME SOURCE_DIR FLAGS FILES...: objects into $BLD/NAME
    local out=$BLD/$1 src=$2 flags=$3
    shift 3
    rm -rf "$out" && mkdir -p "$out"
    printf '%s\n' "$@" | xargs -P"$JOBS" -I{} $LAUNCHER $CC $CFLAGS $flags -c "$src/{}.c" -o "$out/{}.o"
}

archive_objects() {  # archive_objects NAME LIB: $BLD/NAME/*.o into $STAGE/lib/LIB
    rm -f "$STAGE/lib/$2"
    $AR rcs "$STAGE/lib/$2" "$BLD/$1"/*.o
}

# The dfsg tarball has no win32/ makefiles: the library's files are compiled directly.
build_zlib() {
    compile_c zlib "$SRC/zlib" "" adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
        infback inffast inflate inftrees trees uncompr zutil
    archive_objects zlib libz.a
    cp "$SRC/zlib/zlib.h" "$SRC/zlib/zconf.h" "$STAGE/include/"
}

build_bzip2() {
    compile_c bzip2 "$SRC/bzip2" "-D_FILE_OFFSET_BITS=64" blocksort huffman crctable randtable \
        compress decompress bzlib
    archive_objects bzip2 libbz2.a
    cp "$SRC/bzip2/bzlib.h" "$STAGE/include/"
}

# liblzma only; it picks native Windows threads (no winpthread).
build_xz-utils() {
    cmake_build xz "$SRC/xz-utils" liblzma
    cp "$BLD/xz/liblzma.a" "$STAGE/lib/"
    cp "$SRC/xz-utils/src/liblzma/api/lzma.h" "$STAGE/include/"
    cp -r "$SRC/xz-utils/src/liblzma/api/lzma" "$STAGE/include/"
}

build_libzstd() {
    rm -rf "$BLD/zstd"
    cp -r "$SRC/libzstd/lib" "$BLD/zstd"
    make -s -C "$BLD/zstd" -j"$JOBS" libzstd.a CC="${LAUNCHER:+$LAUNCHER }$CC" AR="$AR" \
        CFLAGS="$CFLAGS" >/dev/null
    cp "$BLD/zstd/libzstd.a" "$STAGE/lib/"
    cp "$SRC/libzstd/lib/"{zstd.h,zstd_errors.h,zdict.h} "$STAGE/include/"
}

# The static library only, with the compression libraries above and nothing
# else. Configure runs a test program (through wine); the regex library,
# the multi-threaded encoder check and CNG need settling by hand.
build_libarchive() {
    cmake_build libarchive "$SRC/libarchive" archive_static \
        -DHAVE_LZMA_STREAM_ENCODER_MT=1 -DPOSIX_REGEX_LIB=NONE \
        -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
        -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF \
        -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_ICONV=OFF \
        -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_ZLIB=ON -DENABLE_BZip2=ON \
        -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
        -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_WERROR=OFF \
        -DLIBLZMA_INCLUDE_DIR="$STAGE/include" -DLIBLZMA_LIBRARY="$STAGE/lib/liblzma.a" \
        -DZSTD_INCLUDE_DIR="$STAGE/include" -DZSTD_LIBRARY="$STAGE/lib/libzstd.a" \
        -DZLIB_INCLUDE_DIR="$STAGE/include" -DZLIB_LIBRARY="$STAGE/lib/libz.a" \
        -DBZIP2_INCLUDE_DIR="$STAGE/include" -DBZIP2_LIBRARIES="$STAGE/lib/libbz2.a" \
        -DBZIP2_LIBRARY_RELEASE="$STAGE/lib/libbz2.a"
    grep -q '^#define HAVE_LZMA_H 1' "$BLD/libarchive/config.h" &&
        grep -q '^#define HAVE_ZLIB_H 1' "$BLD/libarchive/config.h" &&
        grep -q '^#define HAVE_BZLIB_H 1' "$BLD/libarchive/config.h" ||
        { echo "windows-deps: libarchive was configured without liblzma, zlib or bzip2" >&2; return 1; }
    cp "$BLD/libarchive/libarchive/libarchive_static.a" "$STAGE/lib/libarchive.a" 2>/dev/null ||
        cp "$BLD/libarchive/libarchive/libarchive.a" "$STAGE/lib/libarchive.a"
    cp "$SRC/libarchive/libarchive/"{archive.h,archive_entry.h} "$STAGE/include/"
}

build_xxhash() {
    compile_c xxhash "$SRC/xxhash" "" xxhash
    archive_objects xxhash libxxhash.a
    cp "$SRC/xxhash/xxhash.h" "$SRC/xxhash/xxh3.h" "$STAGE/include/"
}

# The digests only: no public-key part (it would need GMP), no documentation,
# and the C code without the assembly files (which would need m4): the
# program hashes its files with xxHash, the standard digests are no hot path.
build_nettle() {
    local out=$BLD/nettle
    rm -rf "$out" && mkdir -p "$out"
    (cd "$out" && "$SRC/nettle/configure" --host=$HOST --prefix="$STAGE" --disable-shared \
        --disable-public-key --disable-documentation --disable-openssl --disable-assembler \
        CC="${LAUNCHER:+$LAUNCHER }$CC" CFLAGS="$CFLAGS" >"$out.log" 2>&1) ||
        { cat "$out.log" >&2; return 1; }
    make -C "$out" -j"$JOBS" libnettle.a >>"$out.log" 2>&1 || { tail -n 50 "$out.log" >&2; return 1; }
    make -C "$out" install-headers >>"$out.log" 2>&1
    cp "$out/libnettle.a" "$STAGE/lib/"
}

build_libyaml() {
    cmake_build libyaml "$SRC/libyaml" yaml
    cp "$BLD/libyaml/libyaml.a" "$STAGE/lib/"
    cp "$SRC/libyaml/include/yaml.h" "$STAGE/include/"
}

# Debian's security patches test "#if XML_DTD == 1", as autotools' config.h
# defines it; expat's CMake defines it empty.
build_expat() {
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$SRC/expat/expat/expat_config.h.cmake"
    cmake_build expat "$SRC/expat/expat" expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
        -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
        -DEXPAT_BUILD_PKGCONFIG=OFF
    cp "$BLD/expat/"libexpat*.a "$STAGE/lib/libexpat.a"
    cp "$SRC/expat/expat/lib/"{expat.h,expat_external.h} "$STAGE/include/"
}

# A static library plus its CMake package (fmt::fmt and fmt::fmt-header-only).
build_fmtlib() {
    cmake_build fmt "$SRC/fmtlib" install -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
}

build_nlohmann-json3() {
    cmake_build json "$SRC/nlohmann-json3" install -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_googletest() {
    cmake_build googletest "$SRC/googletest" install -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# pkg-config files for the C libraries; Windows headers import from a DLL
# unless told that the library is static.
write_pkgconfig() {
    mkdir -p "$STAGE/lib/pkgconfig"
    pc() {  # pc NAME SOURCE_PACKAGE CFLAGS LIBS
        local dsc version=0
        for dsc in "${DSCS[@]}"; do
            # libarchive_3.6.2-1+deb12u5.dsc: the upstream version, 3.6.2
            [ "${dsc%%_*}" = "$2" ] && version=$(echo "$dsc" | sed -E 's/^[^_]*_([0-9]+:)?//; s/[-+~].*//; s/\.dfsg.*//; s/\.dsc$//')
        done
        cat >"$STAGE/lib/pkgconfig/$1.pc" <<EOF
prefix=\${pcfiledir}/../..
Name: $1
Description: $1, static, for $HOST
Version: $version
Cflags: -I\${prefix}/include $3
Libs: -L\${prefix}/lib $4
EOF
    }
    pc zlib zlib "" "-lz"
    pc bzip2 bzip2 "" "-lbz2"
    pc liblzma xz-utils "-DLZMA_API_STATIC" "-llzma"
    pc libzstd libzstd "" "-lzstd"
    pc libarchive libarchive "-DLIBARCHIVE_STATIC -DLZMA_API_STATIC" "-larchive -lzstd -llzma -lbz2 -lz"
    pc libxxhash xxhash "" "-lxxhash"
    pc nettle nettle "" "-lnettle"
    pc yaml-0.1 libyaml "-DYAML_DECLARE_STATIC" "-lyaml"
    pc expat expat "-DXML_STATIC" "-lexpat"
}

build_all() {
    SRC=$WORK/src
    BLD=$WORK/build
    mkdir -p "$SRC" "$BLD"
    STAGE=$CACHE/$KEY.partial.$$
    rm -rf "$STAGE"
    mkdir -p "$STAGE/lib" "$STAGE/include"
    local dsc
    for dsc in "${DSCS[@]}"; do step "unpack ${dsc%%_*}" unpack "$dsc"; done
    local pkg
    for pkg in "${PACKAGES[@]}"; do step "$pkg" "build_$pkg"; done
    write_pkgconfig
    printf '%s\n' "${DSCS[@]}" >"$STAGE/SOURCES"
    # Another run may have finished the same key meanwhile; either copy serves.
    if [ -d "$CACHE/$KEY" ]; then rm -rf "$STAGE"; else mv "$STAGE" "$CACHE/$KEY"; fi
    STAGE=
}

cleanup() { [ -z "${STAGE:-}" ] || rm -rf "$STAGE"; }
trap cleanup EXIT

START=$SECONDS
write_sources_list
step "apt update" apt_update
step fetch fetch_all
KEY=$(cache_key)
if [ -d "$CACHE/$KEY" ]; then
    echo "windows-deps: cached in $CACHE/$KEY" >&2
else
    echo "windows-deps: building into $CACHE/$KEY" >&2
    build_all
fi
ln -sfn "$CACHE/$KEY" "$WORK/prefix"
printf 'windows-deps: %-16s %4d s\n' total $((SECONDS - START)) >&2
echo "$WORK/prefix"
