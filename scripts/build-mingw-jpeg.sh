#!/bin/bash
# Cross-builds a static libjpeg-turbo for 32-bit Windows from Debian's source
# package, for the photo converter stand-in of the Windows build. Debian
# ships no mingw build of it. Installs into the prefix below, which the
# Windows toolchain file searches; quick when it is already there.
set -euo pipefail

prefix=/usr/local/i686-w64-mingw32
if [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpeglib.h" ]; then
    exit 0
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get source needs a deb-src entry; add one for this release if there is none.
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "build-mingw-jpeg: adding a deb-src entry for $codename"
    as_root tee /etc/apt/sources.list.d/qx-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    as_root apt-get update
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-jpeg.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "build-mingw-jpeg: fetching Debian's libjpeg-turbo source"
apt-get source --download-only libjpeg-turbo >/dev/null
dpkg-source --no-check -x ./libjpeg-turbo_*.dsc src >/dev/null

# No SIMD: it would need nasm, and the converter encodes one small picture.
cmake -S src -B build -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=i686 \
    -DCMAKE_C_COMPILER=i686-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=i686-w64-mingw32-windres \
    -DCMAKE_FIND_ROOT_PATH=/usr/i686-w64-mingw32 \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
cmake --build build -j 2 --target jpeg-static >/dev/null

as_root install -d "$prefix/lib" "$prefix/include"
as_root install -m 644 build/libjpeg.a "$prefix/lib/"
as_root install -m 644 build/jconfig.h src/jpeglib.h src/jmorecfg.h src/jerror.h "$prefix/include/"
echo "build-mingw-jpeg: installed $prefix/lib/libjpeg.a"
