#!/bin/bash
# register.sh WINE_RUN DLL...: registers each control library with regsvr32
# in the current directory, as an installer would.
set -u
wine_run=$1
shift
status=0
for dll in "$@"; do
    if [ ! -f "$dll" ]; then
        echo "FAIL: $dll is not in $PWD" >&2
        status=1
        continue
    fi
    timeout -k 5 200 "$wine_run" regsvr32 /s "$dll"
    rc=$?
    # regsvr32: 0 registered, 3 the library does not load, 4 no entry point,
    # 5 the entry point failed.
    if [ $rc -ne 0 ]; then
        echo "FAIL: regsvr32 $dll exited $rc" >&2
        status=1
    else
        echo "registered $dll"
    fi
done
exit $status
