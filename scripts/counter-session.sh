#!/usr/bin/env bash
# A counter session against the simulated reader: identify the library,
# open the reader, run the session's transactions, close the reader.
# Pass --real to use the reader on USB instead. Installs what is missing and
# builds first.
set -euo pipefail
cd "$(dirname "$0")/.."

device=--sim
if [ "${1:-}" = "--real" ]; then device=; shift; fi

scripts/install-deps.sh --native-only
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc 2>/dev/null || echo 2)" --target qxrun Kestrin >/dev/null

exec build/linux/bin/qxrun $device --session "$@"
