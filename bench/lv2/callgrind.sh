#!/usr/bin/env bash
# Instructions per stereo frame of the render loop, the VST 2 build against the LV2 build, one
# held note in a factory program, counted by callgrind (stable counts, no timing).
# Usage: bench/lv2/callgrind.sh [build-dir] [program] [frames]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
program=${2:-0}
frames=${3:-88064}
probe="$build/bench/lv2/lv2_cost_probe"
[ -x "$probe" ] || { echo "error: $probe not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "error: valgrind not installed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The VST 2 plug-in writes its bank beside itself: a private copy keeps the build tree's as is.
cp "$build/plugin/brumvex.so" "$tmp/brumvex.so"
for kind in vst lv2; do
    if [ "$kind" = vst ]; then
        plugin="$tmp/brumvex.so" fn='*renderVst*'
    else
        plugin="$build/lv2/bundles/brumvex.lv2/brumvex_lv2.so" fn='*renderLv2*'
    fi
    valgrind --tool=callgrind --callgrind-out-file="$tmp/$kind.out" --toggle-collect="$fn" \
        "$probe" "$kind" "$plugin" "$program" "$frames" >/dev/null 2>"$tmp/$kind.log"
    total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$tmp/$kind.out")
    [ -n "$total" ] || total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$tmp/$kind.out")
    # The first block (512 frames) applies the program and is not counted.
    awk -v k="$kind" -v t="$total" -v f="$((frames - 512))" -v p="$program" \
        'BEGIN { printf "%-4s program %d: %8.1f instructions per frame (%d frames)\n", k, p, t / f, f }'
done
