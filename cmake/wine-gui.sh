#!/bin/bash
# Runs one Windows GUI test program on a virtual display:
#   wine-gui.sh --prefix DIR [--timeout S] -- PROGRAM [ARGS...]
# Starts Xvfb on a free display, runs the program under wine in the GUI
# tests' own prefix (Chinese fonts mapped: dialogs use 宋体), and then ends
# that prefix's wine processes and the X server, whatever happened.
set -u

wine_run=$(cd "$(dirname "$0")" && pwd)/wine-run.sh
prefix="" limit=240
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) prefix=$2; shift 2 ;;
        --timeout) limit=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "wine-gui.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ $# -lt 1 ] || [ -z "$prefix" ]; then
    echo "usage: wine-gui.sh --prefix DIR [--timeout S] -- PROGRAM [ARGS...]" >&2
    exit 2
fi
for tool in Xvfb wineserver; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-gui.XXXXXX")
xvfb_pid=""
cleanup() {
    WINEPREFIX=$prefix timeout 20 wineserver -k >/dev/null 2>&1
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        for _ in $(seq 1 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display and writes its number to the file.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
    display=$(tr -dc '0-9' <"$work/display" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$display" ]; then
    echo "FAIL: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export QX_WINE_PREFIX=$prefix QX_WINE_DISPLAY=":$display"

# 宋体 and its kin drawn with the installed CJK font, and windows not
# managed (closing one would wait for a window manager). Imported on every
# run: the prefix's server is ended below, perhaps before it saved them.
{
    printf '\xff\xfe'
    sed 's/$/\r/' <<'REG' | iconv -f UTF-8 -t UTF-16LE
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"宋体"="WenQuanYi Zen Hei Sharp"
"SimSun"="WenQuanYi Zen Hei Sharp"
"新宋体"="WenQuanYi Zen Hei Sharp"
"NSimSun"="WenQuanYi Zen Hei Sharp"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

REG
} >"$work/gui.reg"
(cd "$work" && timeout 120 "$wine_run" regedit /S gui.reg) || { echo "FAIL: regedit" >&2; exit 1; }

timeout -k 5 "$limit" "$wine_run" "$@"
rc=$?
[ $rc -eq 124 ] && echo "FAIL: $1 did not finish within $limit s" >&2

# The program writes its screenshots as BMP into the working directory;
# PNG is what a person opens.
if [ -x /usr/bin/convert ]; then
    for shot in ./*.bmp; do
        [ -f "$shot" ] || continue
        /usr/bin/convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
        echo "screenshot: $PWD/${shot#./}" | sed 's/\.bmp$/.png/'
    done
fi
exit $rc
