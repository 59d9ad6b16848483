#!/usr/bin/env bash
# Builds and runs every test: the native build (sanitizers on) and the
# 32-bit Windows build under wine. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== native build and tests"
cmake --preset linux
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"

echo "== release build, its Debian package and a program built against it"
cmake --preset release
cmake --build --preset release -j "$jobs"
scripts/test-package.sh build/release

echo "== Windows build and tests under wine"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
# One wine process at a time: with two starting and ending together in one
# prefix, wine 8 now and then dies at a program's exit after every test in
# it passed (seen with our test programs, never with -j1).
ctest --preset windows -j 1
scripts/test-package.sh --windows build/windows
echo "== screenshots of the dialog programs: build/windows/test-output/"
