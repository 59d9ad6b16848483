#!/bin/bash
# Runs a Windows program under wine: wine-run.sh PROGRAM [ARGS...]
# The build's own 32-bit prefix (QX_WINE_PREFIX) is created once under a lock
# and reused; a persistent wineserver saves its start-up on every test.
# Callers that need the simulator's hid/setupapi set WINEDLLOVERRIDES themselves.
set -u

if [ $# -lt 1 ]; then
    echo "usage: wine-run.sh PROGRAM [ARGS...]" >&2
    exit 2
fi

prefix=${QX_WINE_PREFIX:-${TMPDIR:-/tmp}/qx-wine-$(id -u)}
export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=${QX_WINEDEBUG:--all}
# No gecko or mono installs, no window on a headless machine.
base_overrides="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -n "${WINEDLLOVERRIDES:-}" ]; then
    export WINEDLLOVERRIDES="$base_overrides;$WINEDLLOVERRIDES"
else
    export WINEDLLOVERRIDES=$base_overrides
fi
# No display, unless a caller (the GUI tests) brings its own X server.
unset WAYLAND_DISPLAY
if [ -n "${QX_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$QX_WINE_DISPLAY
else
    unset DISPLAY
fi

# Code page 936 needs the generated glibc locale (scripts/install-deps.sh).
# QX_WINE_LANG picks another (a test that its texts survive a Western page).
if [ -n "${QX_WINE_LANG:-}" ]; then
    export LANG=$QX_WINE_LANG LC_ALL=$QX_WINE_LANG
elif locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
else
    echo "wine-run.sh: locale zh_CN.UTF-8 missing; ANSI code page will not be 936" >&2
fi

mkdir -p "$(dirname "$prefix")"
(
    # Bounded: a stuck creation by another test must not hang this one.
    flock -w 180 9 || { echo "wine-run.sh: prefix lock timed out" >&2; exit 1; }
    if [ ! -f "$prefix/.qx-ready" ]; then
        rm -rf "$prefix"
        timeout 170 wine wineboot --init >/dev/null 2>&1 9>&-
        timeout 60 wineserver -w 9>&-
        if [ ! -f "$prefix/system.reg" ]; then
            echo "wine-run.sh: creating the wine prefix $prefix failed" >&2
            exit 1
        fi
        touch "$prefix/.qx-ready"
    fi
    # The lock must not pass to wineserver, which outlives this script. It
    # lives on for a while after the last program ends.
    if wineserver -p300 >/dev/null 2>&1 9>&-; then
        # A new server: start wine's own services now, from a program whose
        # output goes nowhere. Started by the test program they would keep
        # its output pipe open, and whoever reads it would wait for them.
        (cd / && WINEDLLOVERRIDES=$base_overrides timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-)
    fi
) 9>"$prefix.lock" || exit 1

# wine 8 now and then kills a program at its exit after all its work is done
# (seen with our gtest programs, a few times in hundreds of runs, only on a
# loaded machine). A gtest program that reported every test passed and then
# died is run once more; a real failure fails twice.
log=$(mktemp "${TMPDIR:-/tmp}/qx-wine-run.XXXXXX")
trap 'rm -f "$log"' EXIT
for attempt in 1 2; do
    wine "$@" > >(tee "$log") 2>&1
    rc=$?
    wait
    [ $rc -eq 0 ] && exit 0
    if [ $attempt -eq 1 ] && grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
        echo "wine-run.sh: exit status $rc after every test passed; running once more" >&2
        continue
    fi
    exit $rc
done
