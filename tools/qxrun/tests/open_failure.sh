#!/usr/bin/env bash
# qxrun with a reader that USB1 does not open (the daemon's only reader has
# the identity of USB2): the run stops at 1001 and says why, --keep-going
# goes on with a hint, --doctor names the port each identity needs.
#   open_failure.sh BIN_DIR
set -uo pipefail
bin=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qx-open.XXXXXX")
"$bin/qx-simd" --port-file "$scratch/port" --identity 072E:90D4 >"$scratch/simd.log" 2>&1 &
simd_pid=$!
trap 'kill $simd_pid 2>/dev/null; wait $simd_pid 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 1 200); do [ -s "$scratch/port" ] && break; sleep 0.05; done
[ -s "$scratch/port" ] || { cat "$scratch/simd.log" >&2; exit 1; }
export QX_SIM_ADDR=127.0.0.1:$(cat "$scratch/port")
cd "$scratch"

failures=0
# expect LABEL OUTPUT PATTERN [absent]: the output holds (or lacks) the pattern.
expect() {
    if grep -qzP -- "$3" <<<"$2"; then found=1; else found=0; fi
    if [ "${4:-}" = absent ]; then found=$((1 - found)); fi
    if [ $found -eq 0 ]; then
        echo "FAIL: $1: ${4:-has} '$3'" >&2
        failures=$((failures + 1))
    fi
}

out=$("$bin/qxrun" 1001 2004 1002 2>&1)
echo "$out"
expect stop "$out" 'Run 1001  status -11 \(no reader of the identity'
expect stop "$out" 'why: no HID device reports 072F:90D5'
expect stop "$out" 'stopped: the reader did not open'
expect stop "$out" 'Run 2004' absent
grep -q '1001 USB1 -11: no HID device reports 072F:90D5' Debugqx.txt || { echo "FAIL: no reason in the trace log" >&2; failures=$((failures + 1)); }

out=$("$bin/qxrun" --keep-going 1001 2004 2>&1)
echo "$out"
expect keep-going "$out" 'Run 2004  status 1\n  data: \n  msg:  -12 \(handle never opened, or closed\)\n        hint: the reader is not open: run 1001 first'

out=$("$bin/qxrun" --doctor 2>&1)
echo "$out"
expect doctor "$out" '072F:90D5  USB1 .*Run 1001\) opens USB1'
expect doctor "$out" '  USB1 \(072F:90D5\): -11 .*\n      no HID device reports 072F:90D5'
expect doctor "$out" '  USB2 \(072E:90D4\): opened'
expect doctor "$out" 'QX_SIM_ADDR='
expect doctor "$out" 'What to do:\n  - A reader opens, but not on USB1'
[ $failures -eq 0 ]
