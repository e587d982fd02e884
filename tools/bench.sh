#!/usr/bin/env bash
# Runs every benchmark program that the build produced.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
found=0
for b in "$build"/bench/*/bench_*; do
    [ -x "$b" ] || continue
    found=1
    echo "== $b"
    "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built"
