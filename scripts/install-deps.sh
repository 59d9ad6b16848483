#!/bin/bash
# Installs what the native and the 32-bit Windows builds and their tests need,
# from Debian's packages. Quick when everything is already there.
set -euo pipefail

# --native-only: what the native build needs, without clang, the Windows
# toolchain and wine.
native=(
    cmake g++ make
    googletest libgtest-dev libgmock-dev
    libgcrypt20-dev
    locales
    libjpeg62-turbo-dev
    pcscd pcsc-tools opensc libpcsclite-dev pkg-config dpkg-dev
    libboost-dev nlohmann-json3-dev
    chromium chromium-driver nodejs
)
# The clang and fuzz presets: clang, its sanitizer runtimes and libFuzzer
# (in libclang-rt-dev), llvm-symbolizer for readable reports.
clang=(
    clang libclang-rt-dev llvm
)
windows=(
    g++-mingw-w64-i686 mingw-w64-tools libgcrypt-mingw-w64-dev
    # widl's IDL imports (oaidl.idl, ocidl.idl) for the COM controls
    libwine-dev
    wine wine32:i386
    dpkg-dev
    xvfb fonts-wqy-zenhei imagemagick
)
packages=("${native[@]}")
if [ "${1:-}" != "--native-only" ]; then
    packages+=("${clang[@]}" "${windows[@]}")
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    if [ "${1:-}" != "--native-only" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update
    as_root apt-get install -y "${missing[@]}"
fi

# wine takes code page 936 from the process locale; glibc needs it generated.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    echo "install-deps: generating zh_CN.UTF-8"
    as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

# npm comes inside some builds of nodejs, as a package of its own with Debian's.
if ! command -v npm >/dev/null 2>&1; then
    as_root apt-get install -y npm
fi
# playwright-core for the bridge's browser tests, at the version its lock
# file pins; it drives Debian's chromium and downloads no browser.
if [ ! -d "$(dirname "$0")/../controls/bridge/tests/browser/node_modules/playwright-core" ]; then
    (cd "$(dirname "$0")/../controls/bridge/tests/browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

# Debian has no mingw build of libjpeg-turbo: the Windows photo converter
# links a static one cross-built from Debian's source package.
if [ "${1:-}" != "--native-only" ]; then
    "$(dirname "$0")/build-mingw-jpeg.sh"
fi

echo "install-deps: ok"
