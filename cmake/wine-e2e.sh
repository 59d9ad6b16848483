#!/bin/bash
# Runs one Windows test program against the native simulator daemon:
#   wine-e2e.sh --simd QX_SIMD --wine-run WINE_RUN [--no-daemon] [--timeout S]
#               [DAEMON ARGS...] -- PROGRAM [ARGS...]
# Starts qx-simd on a free port (it writes the port to a file), lets the
# program's hid.dll and setupapi.dll (the simulator's, beside it) reach it
# through QX_SIM_ADDR, and stops the daemon whatever happens. With
# --no-daemon the program runs against an address where nobody listens.
set -u

simd="" wine_run="" no_daemon=0 limit=240
daemon_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --simd) simd=$2; shift 2 ;;
        --wine-run) wine_run=$2; shift 2 ;;
        --no-daemon) no_daemon=1; shift ;;
        --timeout) limit=$2; shift 2 ;;
        --) shift; break ;;
        *) daemon_args+=("$1"); shift ;;
    esac
done
if [ $# -lt 1 ] || [ -z "$wine_run" ]; then
    echo "usage: wine-e2e.sh --simd PATH --wine-run PATH [--no-daemon] [--timeout S] [DAEMON ARGS...] -- PROGRAM [ARGS...]" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-e2e.XXXXXX")
daemon_pid=""
cleanup() {
    if [ -n "$daemon_pid" ]; then
        kill "$daemon_pid" 2>/dev/null
        # Bounded: a daemon that ignores TERM is killed.
        for _ in $(seq 1 50); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$daemon_pid" 2>/dev/null
        wait "$daemon_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

if [ "$no_daemon" = 1 ]; then
    # Nobody listens on port 1 of the loopback: connecting is refused at once.
    export QX_SIM_ADDR="127.0.0.1:1"
else
    if [ ! -x "$simd" ]; then
        echo "FAIL: the simulator daemon '$simd' does not exist." >&2
        echo "      Build the native tree first (cmake --preset linux && cmake --build --preset linux)," >&2
        echo "      or configure this tree with -DQX_NATIVE_SIMD=/path/to/qx-simd." >&2
        exit 1
    fi
    port_file=$work/port
    "$simd" --port-file "$port_file" "${daemon_args[@]}" >"$work/simd.log" 2>&1 &
    daemon_pid=$!
    address=""
    for _ in $(seq 1 200); do
        if [ -s "$port_file" ]; then
            address=$(head -n1 "$port_file" | tr -d ' \r\n')
            [[ "$address" =~ ^([A-Za-z0-9.-]+:)?[0-9]+$ ]] && break
            address=""
        fi
        if ! kill -0 "$daemon_pid" 2>/dev/null; then
            echo "FAIL: qx-simd exited before it listened:" >&2
            cat "$work/simd.log" >&2
            exit 1
        fi
        sleep 0.05
    done
    if [ -z "$address" ]; then
        echo "FAIL: qx-simd wrote no port within 10 s:" >&2
        cat "$work/simd.log" >&2
        exit 1
    fi
    export QX_SIM_ADDR=$address
fi

# The simulator's hid.dll and setupapi.dll beside the program, not wine's.
export WINEDLLOVERRIDES="hid,setupapi=n,b"
# Ends before CTest's own timeout would kill this script and orphan the daemon.
timeout -k 5 "$limit" "$wine_run" "$@"
rc=$?
[ $rc -eq 124 ] && echo "FAIL: $1 did not finish within $limit s" >&2
if [ $rc -ne 0 ] && [ -s "$work/simd.log" ]; then
    echo "--- qx-simd log (last 40 lines) ---" >&2
    tail -n 40 "$work/simd.log" >&2
fi
exit $rc
