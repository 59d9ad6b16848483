#!/usr/bin/env bash
# Builds the Debian package of the release build, checks its file list,
# unpacks it into a scratch prefix, builds the README's example program
# (examples/) against the installed package there, through find_package and
# with the README's own pkg-config build line, and runs both on the packaged
# simulator daemon. Also checks the pkg-config files.
#   scripts/test-package.sh [BUILD_DIR]     (default build/release)
# With --windows, the zip of the Windows build instead: its file list, and a
# program cross-built against the unpacked package configuration.
#   scripts/test-package.sh --windows [BUILD_DIR]   (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--windows" ]; then
    build=${2:-build/windows}
    rm -rf "$build/package"
    (cd "$build" && cpack -G ZIP >/dev/null)
    zip=$(realpath "$(ls "$build"/package/vomek-*-win32.zip)")
    echo "package: $zip"
    listing=$(cmake -E tar tf "$zip" | sed 's|^[^/]*/|/|')
    for f in /bin/Vomek.dll /bin/Trelda.dll /lib/libVomek.dll.a /lib/libTrelda.dll.a \
        /include/vomek/vomek.h /include/vomek/vomek_results.h /include/vomek/trelda.h \
        /lib/cmake/Vomek/VomekConfig.cmake /lib/cmake/Trelda/TreldaConfig.cmake; do
        grep -qx "$f" <<<"$listing" || { echo "FAIL: $f is not in the zip" >&2; exit 1; }
    done
    if grep -E 'hid\.dll|setupapi\.dll|test' <<<"$listing"; then
        echo "FAIL: the zip carries files it should not" >&2
        exit 1
    fi
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/qx-zip.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    (cd "$scratch" && cmake -E tar xf "$zip")
    root=$(ls -d "$scratch"/vomek-*-win32)
    # Linking binds Run to its undecorated export through the import library.
    cmake -S cmake/package/consumer -B "$scratch/consumer" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" \
        -DTrelda_DIR="$root/lib/cmake/Trelda" >/dev/null
    cmake --build "$scratch/consumer" >/dev/null
    echo "package: ok (consumer.exe, the README's example, built against the zip)"
    exit 0
fi
build=${1:-build/release}

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/vomek_*.deb)
echo "package: $deb"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
missing=0
for f in \
    /usr/lib/libVomek.so /usr/lib/libTrelda.so \
    /usr/include/vomek/vomek.h /usr/include/vomek/vomek_results.h /usr/include/vomek/trelda.h \
    /usr/lib/cmake/Vomek/VomekConfig.cmake /usr/lib/cmake/Vomek/VomekTargets.cmake \
    /usr/lib/cmake/Trelda/TreldaConfig.cmake /usr/lib/cmake/Trelda/TreldaConfigVersion.cmake \
    /usr/lib/pkgconfig/vomek.pc /usr/lib/pkgconfig/trelda.pc \
    /usr/lib/udev/rules.d/60-vomek-reader.rules \
    /usr/lib/pcsc/drivers/vomek_ifd.bundle/Contents/Info.plist \
    /usr/lib/pcsc/drivers/vomek_ifd.bundle/Contents/Linux/libvomek_ifd.so \
    /usr/bin/qxrun /usr/bin/qx-simd \
    /usr/share/doc/vomek/examples/reader.conf.simulator; do
    if ! grep -qx "$f" <<<"$listing"; then
        echo "FAIL: $f is not in the package" >&2
        missing=1
    fi
done
# Nothing of the build or the tests rides along.
if grep -E 'test|gtest|qxsim|\.a$|Kestrin|Ferrow' <<<"$listing"; then
    echo "FAIL: the package carries files it should not" >&2
    missing=1
fi
[ $missing -eq 0 ]
echo "file list: ok ($(grep -c . <<<"$listing") entries)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qx-package.XXXXXX")
simd_pid=""
# Whatever state the daemon is in; a failed kill here is no failure of the test.
cleanup() {
    if [ -n "$simd_pid" ]; then
        kill "$simd_pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$simd_pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$simd_pid" 2>/dev/null || true
        wait "$simd_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$scratch/root"
prefix=$scratch/root/usr

pkg-config --define-prefix --cflags --libs trelda --with-path "$prefix/lib/pkgconfig" |
    grep -q -- "-I$prefix/include/vomek" || { echo "FAIL: pkg-config trelda" >&2; exit 1; }
PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --define-prefix --libs trelda | grep -q -- "-lTrelda"

cmake -S cmake/package/consumer -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null

"$prefix/bin/qx-simd" --port-file "$scratch/port" >"$scratch/simd.log" 2>&1 &
simd_pid=$!
for _ in $(seq 1 200); do [ -s "$scratch/port" ] && break; sleep 0.05; done
[ -s "$scratch/port" ] || { cat "$scratch/simd.log" >&2; exit 1; }

# The README's example, built with the exact line the README gives for it
# (pkg-config finds the scratch install through PKG_CONFIG_PATH).
build_line=$(sed -n 's/^    \(cc examples\/read_card\.c .*\)$/\1/p' README.md | head -1)
[ -n "$build_line" ] || { echo "FAIL: README shows no build line for examples/read_card.c" >&2; exit 1; }
mkdir -p "$scratch/src" && cp -r examples "$scratch/src/"
(cd "$scratch/src" && PKG_CONFIG_PATH=$prefix/lib/pkgconfig eval "$build_line")

# The reader library reaches the daemon as a HID device named by QX_SIM_ADDR;
# the scratch install is not on the loader's path, as /usr/lib would be.
for program in "$scratch/consumer/consumer" "$scratch/src/read_card"; do
    out=$(cd "$scratch" && QX_SIM_ADDR=127.0.0.1:$(cat "$scratch/port") LD_LIBRARY_PATH=$prefix/lib \
        timeout 60 "$program")
    echo "$out"
    for want in '^card number     K70315826$' '^ethnic group    1$' '^name            程远舟$'; do
        grep -q "$want" <<<"$out" || { echo "FAIL: $program: no line $want" >&2; exit 1; }
    done
done
echo "package: ok"
