#!/usr/bin/env bash
# The bridge's demo page on the simulated reader: starts qx-simd and
# qx-bridge (port 17480, its own pages allowed) and leaves the bridge's
# console here: open http://127.0.0.1:17480/ in a browser, type 'quit' to
# stop both. Pass --real to use the reader on USB instead; other arguments
# go to qx-bridge (e.g. --origins FILE). Installs what is missing and builds
# first.
set -euo pipefail
cd "$(dirname "$0")/.."

real=
if [ "${1:-}" = "--real" ]; then real=1; shift; fi

scripts/install-deps.sh --native-only
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc 2>/dev/null || echo 2)" --target qx-bridge qx-simd >/dev/null

if [ -n "$real" ]; then
    exec build/linux/bin/qx-bridge --allow self "$@"
fi
scratch=$(mktemp -d)
build/linux/bin/qx-simd --port 0 --port-file "$scratch/port" &
simd=$!
trap 'kill "$simd" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.1; done
[ -s "$scratch/port" ] || { echo "bridge-demo: qx-simd did not start" >&2; exit 1; }
QX_SIM_ADDR=$(cat "$scratch/port") build/linux/bin/qx-bridge --allow self "$@"
