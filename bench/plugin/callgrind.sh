#!/usr/bin/env bash
# Instructions per stereo frame of the plug-in's processReplacing, counted by callgrind (stable
# counts, no timing) through the exported entry point at 44.1 kHz in 256-frame blocks: the heavy
# patch, one sawtooth (kPlainPatch), the sawtooth through its swept filter and the factory bank's program 0, each holding one note, and
# an idle instance (the heavy patch, chorus on, no note).
# Usage: bench/plugin/callgrind.sh [build-dir] [frames]   (frames 441088: 10 s)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
frames=${2:-441088}
probe="$build/bench/plugin/plugin_speed_probe"
[ -x "$probe" ] || { echo "error: $probe not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "error: valgrind not installed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The plug-in writes its bank beside itself: a private copy keeps the build tree's as is.
cp "$build/plugin/brumvex.so" "$tmp/brumvex.so"
for case in heavy plain saw program0 silent; do
    valgrind --tool=callgrind --callgrind-out-file="$tmp/$case.out" --toggle-collect='*playBlocks*' \
        "$probe" "$tmp/brumvex.so" --count "$case" "$frames" >/dev/null 2>"$tmp/$case.log"
    total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$tmp/$case.out")
    [ -n "$total" ] || total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$tmp/$case.out")
    awk -v c="$case" -v t="$total" -v f="$frames" \
        'BEGIN { printf "%-8s %8.1f instructions per frame (%d frames)\n", c, t / f, f }'
done
