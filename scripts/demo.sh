#!/usr/bin/env bash
# demo.sh BUILD_DIR: packs a small sample payload (a few dozen real files of
# this machine in nested folders) beside the built valdex, installs it into a
# fresh directory, runs the installer again (nothing left to do), checks the
# installation with verify, then once more after changing and removing a file.
set -euo pipefail
build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
work=${DEMO_DIR:-/tmp/valdex-demo}
rm -rf "$work"
mkdir -p "$work/product/bin" "$work/product/lib" "$work/product/share/zoneinfo"

for tool in ls cp mv tar xz gzip sort; do
    [ -f "/usr/bin/$tool" ] && cp -p "/usr/bin/$tool" "$work/product/bin/"
done
for lib in /usr/lib/x86_64-linux-gnu/liblzma.so.5 /usr/lib/x86_64-linux-gnu/libarchive.so.13; do
    [ -e "$lib" ] && cp -pL "$lib" "$work/product/lib/"
done
for region in Europe Australia; do
    [ -d "/usr/share/zoneinfo/$region" ] && cp -prL "/usr/share/zoneinfo/$region" "$work/product/share/zoneinfo/"
done
echo "Sample product: $(find "$work/product" -type f | wc -l) files, $(du -sh "$work/product" | cut -f1)"

# The packer copies the program the build stripped for shipping.
"$build/src/tools/pack/valdex-pack" "$work/product" "$work/installer" \
    --name Tessel --product-version 1.0
echo
echo "Installer: $work/installer/valdex with $work/installer/.valdex/_velnor/"
echo
cd "$work"
"$work/installer/valdex" extract installed
echo
echo "Second run (nothing to do):"
"$work/installer/valdex" extract installed
echo
echo "Checking the installation:"
"$work/installer/valdex" verify installed
echo
echo "After changing one file and removing another, verify lists them (status 1):"
changed=$(find "$work/installed/bin" -type f | sort | head -1)
removed=$(find "$work/installed/bin" -type f | sort | tail -1)
echo "changed" >> "$changed"
rm "$removed"
"$work/installer/valdex" verify installed || echo "(status $?)"
echo
echo "The files went to $work/installed"
