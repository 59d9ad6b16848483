#!/usr/bin/env bash
# Runs the command lines the README shows, so that no example rots.
#   readme_commands.sh SOURCE_DIR BIN_DIR
# A command line is an indented line of README.md (a trailing backslash
# continues it; "  # ..." is a comment). Lines that start with
# build/linux/bin/ (after VAR=value words) are run from a scratch directory
# with BIN_DIR's programs: those without --sim reach a simulator daemon that
# this script starts, through QX_SIM_ADDR (a QX_SIM_ADDR of the line is
# replaced by it); a server line (qx-simd, qx-bridge) must still be serving
# after a second. Lines of scripts/, cmake and ctest presets, and the example's build
# line are only checked to name what exists: they are long and run elsewhere
# (test-all.sh, test-package.sh). The examples of `qxrun --help` are run too.
set -uo pipefail
src=$(realpath "$1")
bin=$(realpath "$2")
readme=$src/README.md

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qx-readme.XXXXXX")
simd_pid=""
cleanup() {
    if [ -n "$simd_pid" ]; then
        kill "$simd_pid" 2>/dev/null
        wait "$simd_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# Relative paths of the README (sim/cards, examples/) resolve in the source.
ln -s "$src/sim" "$scratch/sim"
ln -s "$src/examples" "$scratch/examples"

# A card in the contactless field too, for the PICC examples.
"$bin/qx-simd" --port-file "$scratch/port" --control "picc mifare" >"$scratch/simd.log" 2>&1 &
simd_pid=$!
for _ in $(seq 1 200); do [ -s "$scratch/port" ] && break; sleep 0.05; done
[ -s "$scratch/port" ] || { cat "$scratch/simd.log" >&2; exit 1; }
addr=127.0.0.1:$(cat "$scratch/port")

# The command lines, continuations joined, comments dropped.
mapfile -t lines < <(awk '
    /^    [^ ]/ || (joining && /^        /) {
        line = substr($0, 5)
        sub(/^ +/, "", line)
        cont = line ~ /\\$/
        if (cont) sub(/ *\\$/, " ", line)
        acc = joining ? acc line : line
        joining = cont
        if (!joining) {
            sub(/  +#.*$/, "", acc)
            print acc
            acc = ""
        }
        next
    }
    { joining = 0; acc = "" }' "$readme")

# qxrun --help's examples, as README lines.
while read -r example; do
    lines+=("build/linux/bin/$example")
done < <("$bin/qxrun" --help | sed -n '/^examples:/,$s/^  \(qxrun .*\)$/\1/p')

failures=0 ran=0 checked=0
fail() {
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
}
for line in "${lines[@]}"; do
    words=$line
    while [[ $words =~ ^[A-Z_]+=[^\ ]*\ (.*)$ ]]; do words=${BASH_REMATCH[1]}; done
    case $words in
    build/linux/bin/qx-simd*|build/linux/bin/qx-bridge*)
        cmd=${line%&}
        cmd=${cmd//build\/linux\/bin\//$bin/}
        # Still serving after a second: ended by TERM (124), or by KILL
        # (137) when the sanitizers' exit work outlasts the grace.
        (cd "$scratch" && timeout -k 5 1 bash -c "exec env $cmd" >"$scratch/out" 2>&1 </dev/null)
        rc=$?
        [ $rc -eq 124 ] || [ $rc -eq 137 ] || { cat "$scratch/out" >&2; fail "$line: the server did not keep serving (exit $rc)"; }
        ran=$((ran + 1))
        ;;
    build/linux/bin/*)
        program=${words%% *}
        if [ ! -x "$bin/${program#build/linux/bin/}" ]; then
            # The benches are not part of every build (the fuzz build has none).
            echo "== $line: not in this build, skipped"
            continue
        fi
        cmd=${line//build\/linux\/bin\//$bin/}
        cmd=$(sed -E 's/QX_SIM_ADDR=[^ ]+ //g' <<<"$cmd")
        echo "== $line"
        (cd "$scratch" && QX_SIM_ADDR=$addr timeout -k 5 120 bash -c "$cmd" </dev/null)
        rc=$?
        [ $rc -eq 0 ] || fail "$line: exit $rc"
        ran=$((ran + 1))
        ;;
    scripts/*)
        script=${words%% *}
        [ -x "$src/$script" ] || fail "$line: $script is not an executable script"
        checked=$((checked + 1))
        ;;
    cmake\ *|ctest\ *)
        for preset in $(grep -o -- '--preset [a-z]*' <<<"$line" | awk '{print $2}'); do
            grep -q "\"name\": \"$preset\"" "$src/CMakePresets.json" || fail "$line: no preset $preset"
        done
        checked=$((checked + 1))
        ;;
    cc\ examples/*)
        file=${words#cc }
        file=${file%% *}
        [ -f "$src/$file" ] || fail "$line: no $file"
        checked=$((checked + 1))
        ;;
    esac
done
echo "README: $ran command lines run, $checked checked, $failures failed"
[ $ran -gt 0 ] && [ $failures -eq 0 ]
