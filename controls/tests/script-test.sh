#!/bin/bash
# script-test.sh HARNESS SCRIPT [ARGS...]
# Runs a JScript test under cscript in the current directory, the harness
# put before it, with QX_CONTROLS_WINE_RUN. wine's cscript exits 0 even when
# the script throws, so the test passes only when the script's own summary
# "N passed, 0 failed" (N > 0) is its last line, cscript exits 0 (the
# script quits with its failure count), and wine reported no script error.
set -u
if [ $# -lt 2 ] || [ -z "${QX_CONTROLS_WINE_RUN:-}" ]; then
    echo "usage: QX_CONTROLS_WINE_RUN=... script-test.sh HARNESS SCRIPT [ARGS...]" >&2
    exit 2
fi
harness=$1 script=$2
shift 2

# cscript wants a relative path (or a converted one) and no BOM.
combined=qx-script-$$.js
output=$(mktemp "${TMPDIR:-/tmp}/qx-script.XXXXXX")
trap 'rm -f "$combined" "$output"' EXIT
if LC_ALL=C grep -q '[^[:print:][:space:]]' "$harness" "$script"; then
    echo "FAIL: a script holds non-ASCII bytes; write them as \\uXXXX" >&2
    exit 1
fi
cat "$harness" "$script" >"$combined" || exit 1

QX_WINEDEBUG="-all,fixme+wscript" "$QX_CONTROLS_WINE_RUN" cscript.exe //nologo "$combined" "$@" >"$output" 2>&1
rc=$?
tr -d '\r' <"$output"

summary=$(tr -d '\r' <"$output" | grep -v '^[0-9a-f]*:fixme:' | grep -v '^$' | tail -n 1)
if grep -q 'OnScriptError' "$output"; then
    echo "FAIL: the script raised an error that cscript did not report" >&2
    exit 1
fi
if ! [[ "$summary" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    echo "FAIL: no summary line at the end (last line: '$summary'); the script stopped early" >&2
    exit 1
fi
if [ "${BASH_REMATCH[1]}" -eq 0 ] || [ "${BASH_REMATCH[2]}" -ne 0 ] || [ $rc -ne 0 ]; then
    echo "FAIL: ${BASH_REMATCH[1]} passed, ${BASH_REMATCH[2]} failed, cscript exit status $rc" >&2
    exit 1
fi
exit 0
