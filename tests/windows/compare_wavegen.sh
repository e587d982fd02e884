#!/usr/bin/env bash
# wavegen.exe under Wine writes the built-in waveform sources byte for byte as the build's own
# (host) wavegen wrote them for both platforms: same tables, same text, LF line ends.
#   compare_wavegen.sh RUNNER STATE WAVEGEN_EXE GENERATED_DIR
set -euo pipefail
runner=$1 state=$2 wavegen=$3 generated=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/brumvex-wavegen-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$runner" run "$state" "$wavegen" --source "$work/out"
diff -r "$generated" "$work/out"
echo "wavegen.exe wrote the same $(ls "$work/out" | wc -l) files."
