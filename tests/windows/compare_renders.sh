#!/usr/bin/env bash
# Renders the demo song and every factory program with the Linux build and, under Wine, with the
# Windows build (render_fingerprint, each with its platform's plug-in copied into a fresh folder,
# so both start from the factory bank), and compares the samples byte for byte.
#   compare_renders.sh RUNNER STATE LINUX_TOOL LINUX_PLUGIN WINDOWS_TOOL WINDOWS_PLUGIN SONG
set -euo pipefail
runner=$1 state=$2 linux_tool=$3 linux_plugin=$4 windows_tool=$5 windows_plugin=$6 song=$7
for f in "$linux_tool" "$linux_plugin"; do
    [[ -f "$f" ]] || { echo "missing $f: build the Linux tree first (make build)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/brumvex-renders-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
cp "$linux_plugin" "$work/linux/"
cp "$windows_plugin" "$work/windows/"

timeout 240 "$linux_tool" "$work/linux/$(basename "$linux_plugin")" "$song" "$work/linux.raw"
# Wine takes the absolute Unix names as names on the drive that maps the root.
"$runner" run "$state" "$windows_tool" "$work/windows/$(basename "$windows_plugin")" "$song" \
    "$work/windows.raw"

bytes=$(stat -c %s "$work/linux.raw")
frames=$((bytes / 8))
echo "Linux:   $(sha256sum <"$work/linux.raw" | cut -c1-16)  $frames stereo frames"
echo "Windows: $(sha256sum <"$work/windows.raw" | cut -c1-16)  $(($(stat -c %s "$work/windows.raw") / 8)) stereo frames"
if ! cmp "$work/linux.raw" "$work/windows.raw"; then
    echo "The Windows build's samples differ from the Linux build's." >&2
    exit 1
fi
echo "Bit-identical: the demo song and a phrase in each of the 128 programs."
