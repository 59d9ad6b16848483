#!/usr/bin/env bash
# Builds and runs every test: the native build (sanitizers on), the threaded
# tests under ThreadSanitizer, the tree with clang and its fuzz targets
# (corpus replay and a short bounded fuzz of each), the release build and
# its package, and the 32-bit Windows build under wine. Installs what is
# missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== native build and tests"
cmake --preset linux
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"

echo "== threaded tests under ThreadSanitizer"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

# The whole tree with clang (warnings as errors) in the fuzz build: every
# test, then each fuzz target replays its corpus and fuzzes for a while.
fuzz_seconds=${QX_FUZZ_SECONDS:-20}
echo "== clang build: every test, fuzz targets with ${fuzz_seconds} s of fuzzing each"
cmake --preset fuzz -DQX_FUZZ_SECONDS="$fuzz_seconds"
cmake --build --preset fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"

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
