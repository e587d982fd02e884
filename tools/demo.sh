#!/usr/bin/env bash
# The main job after a build: render the demo phrase and say where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out="$PWD/demo.wav"
"$build/examples/engine_demo/engine_demo" "$out"
echo "Demo rendered to $out"
