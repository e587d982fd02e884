#!/usr/bin/env bash
# The main job after a build: install the plug-in (VST 2 and LV2) for this user, render the demo
# song, say where.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out="$PWD/demo.wav"
dist="$PWD/dist/linux-x86_64"
song="$PWD/examples/demo_song/demo_song.mid"
bank="BRuMvEX_pReSEts.{0}"

if [[ ! -f "$dist/brumvex.so" || ! -x "$dist/brumvex-render" ]]; then
    # Until the plug-in and the renderer are built, the engine alone plays its demo phrase.
    echo "The plug-in is not built yet: rendering the engine demo instead."
    "$build/examples/engine_demo/engine_demo" "$out"
    echo "Demo rendered to $out"
    exit 0
fi

# The renderer loads the plug-in beside it, which reads its bank file from the same folder:
# keep that one the shipped factory bank, so the demo's programs sound as designed.
cp "presets/$bank" "$dist/$bank"

vst="${HOME:?HOME is not set}/.vst"
mkdir -p "$vst"
cp "$dist/brumvex.so" "$vst/brumvex.so.new"
mv -f "$vst/brumvex.so.new" "$vst/brumvex.so"
if [[ -e "$vst/$bank" ]]; then
    bank_note="kept your programs in $vst/$bank"
else
    cp "presets/$bank" "$vst/$bank"
    bank_note="factory programs in $vst/$bank"
fi

# The LV2 bundle goes to ~/.lv2, where Ardour, Carla, Qtractor and jalv look without set-up;
# it keeps no files of its own there (its programs live in the host's session).
lv2_note="not built"
if [[ -f "$dist/brumvex.lv2/manifest.ttl" ]]; then
    lv2="$HOME/.lv2"
    mkdir -p "$lv2"
    rm -rf "$lv2/brumvex.lv2.new"
    cp -r "$dist/brumvex.lv2" "$lv2/brumvex.lv2.new"
    rm -rf "$lv2/brumvex.lv2"
    mv "$lv2/brumvex.lv2.new" "$lv2/brumvex.lv2"
    lv2_note="$lv2/brumvex.lv2"
fi

"$dist/brumvex-render" "$song" -o "$out" --tail 3 >/dev/null

echo "Plug-in installed: $vst/brumvex.so ($bank_note)"
echo "LV2 bundle:        $lv2_note"
echo "Demo song:         $song"
echo "Demo rendered to:  $out"
echo "Not every host searches $vst (Ardour 7 does not): README.md, \"Installing the plug-in\","
echo "tells how to add it."
