#!/usr/bin/env bash
# Instructions per stereo frame spent inside SynthEngine::render, counted by callgrind for the
# sawtooth, the heavy patch and an idle instance (the heavy patch, chorus on, no note).
# Usage: bench/engine/callgrind.sh [build-dir] [frames]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
frames=${2:-176384}
bin="$build/bench/engine/bench_engine"
[ -x "$bin" ] || { echo "error: $bin not built" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "error: valgrind not installed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for patch in saw heavy silent; do
    valgrind --tool=callgrind --callgrind-out-file="$tmp/$patch.out" \
        --toggle-collect='*SynthEngine::render(*' "$bin" --frames "$patch" "$frames" \
        >/dev/null 2>"$tmp/$patch.log"
    total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$tmp/$patch.out")
    [ -n "$total" ] || total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$tmp/$patch.out")
    awk -v p="$patch" -v t="$total" -v f="$frames" \
        'BEGIN { printf "%-6s %8.1f instructions per frame (%d frames)\n", p, t / f, f }'
done
