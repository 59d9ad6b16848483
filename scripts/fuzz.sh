#!/usr/bin/env bash
# Runs one libFuzzer target of the fuzz preset for as long as asked, or
# minimises its checked-in corpus. Builds what is missing first.
#
#   scripts/fuzz.sh --list
#   scripts/fuzz.sh TARGET [SECONDS]   fuzz (default 600 s); new inputs and
#                                      crashes go to build/fuzz/fuzz/TARGET/
#   scripts/fuzz.sh --merge TARGET     replace the checked-in corpus by the
#                                      smallest set of it and the inputs found
#                                      so far that reaches every branch they
#                                      reach; seed-* (made by hand: long
#                                      answers a fuzzer finds only by luck)
#                                      and regress-* (crashes once found) are
#                                      kept as they are
#
# A crash stops the run; its input lands in build/fuzz/fuzz/TARGET/crash-*.
# Replay one input with: build/fuzz/bin/TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/fuzz.sh --list | TARGET [SECONDS] | --merge TARGET" >&2
    exit 2
}

targets_dir=build/fuzz/fuzz/targets
configure() {
    [ -d "$targets_dir" ] || cmake --preset fuzz >/dev/null
}

mode=run
case "${1:-}" in
    "") usage ;;
    --list)
        configure
        ls "$targets_dir"
        exit 0
        ;;
    --merge) mode=merge; shift; [ $# -eq 1 ] || usage ;;
    -*) usage ;;
esac
target=$1
seconds=${2:-600}
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

configure
if [ ! -f "$targets_dir/$target" ]; then
    echo "fuzz.sh: no target '$target'; there are:" >&2
    ls "$targets_dir" >&2
    exit 2
fi
# FUZZER, CORPUS, DICT, WORK
# shellcheck disable=SC1090
source "$targets_dir/$target"
cmake --build --preset fuzz --target "$target" >/dev/null
mkdir -p "$WORK/corpus"
# The transaction library writes its trace log to the current directory.
cd "$WORK"

if [ "$mode" = merge ]; then
    fresh=$(mktemp -d "$WORK/merge.XXXXXX")
    # Edges only (no hit counts): a few inputs per branch, not hundreds.
    "$FUZZER" -merge=1 -use_counters=0 -timeout=10 "$fresh" "$CORPUS" "$WORK/corpus" 2>&1 |
        grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    # The hand-made seeds and the regression inputs stay under their names,
    # and only there.
    for kept in "$CORPUS"/seed-* "$CORPUS"/regress-*; do
        [ -f "$kept" ] || continue
        for f in "$fresh"/*; do cmp -s "$f" "$kept" && rm -f "$f"; done
        cp "$kept" "$fresh"/
    done
    find "$CORPUS" -maxdepth 1 -type f -delete
    cp "$fresh"/* "$CORPUS"/
    rm -rf "$fresh"
    echo "fuzz.sh: $CORPUS now holds $(find "$CORPUS" -type f | wc -l) inputs, $(cat "$CORPUS"/* | wc -c) bytes"
    exit 0
fi

log="$WORK/run.log"
echo "fuzz.sh: $target for $seconds s (log: $log)"
set +e
"$FUZZER" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$DICT" -artifact_prefix="$WORK/" "$WORK/corpus" "$CORPUS" >"$log" 2>&1
rc=$?
set -e
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
echo "fuzz.sh: $target: ${execs:-?} executions, ${rate:-?} exec/s, exit $rc"
if [ $rc -ne 0 ]; then
    grep -E '^==[0-9]+==ERROR|^SUMMARY|Test unit written' "$log" || tail -n 20 "$log"
fi
exit $rc
