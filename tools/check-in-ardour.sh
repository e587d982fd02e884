#!/usr/bin/env bash
# By-hand check that Brumvex loads, lists its programs and plays in Ardour 7, and that a saved
# session keeps edits made in two programs (not a test, not in CI).
# Usage: tools/check-in-ardour.sh [PLUGIN.so]   (default dist/linux-x86_64/brumvex.so)
# Needs the Debian package ardour (7.x) and python3; leaves everything in a scratch folder it names.
set -euo pipefail
cd "$(dirname "$0")/.."
plugin=$(realpath "${1:-dist/linux-x86_64/brumvex.so}")
bank="BRuMvEX_pReSEts.{0}"
scanner=/usr/lib/ardour7/ardour-vst-scanner
for need in ardour7-lua "$scanner" python3; do
    command -v "$need" >/dev/null || { echo "missing: $need (Debian package ardour)" >&2; exit 2; }
done
[[ -f "$plugin" ]] || { echo "no plug-in at $plugin" >&2; exit 2; }

work=$(mktemp -d /tmp/brumvex-ardour-XXXXXX)
mkdir -p "$work/vst" "$work/config/ardour7/scripts" "$work/config/ardour7/export" "$work/out"
# The plug-in reads (or creates) its bank beside itself: give it the shipped factory bank.
# Ardour trusts a scan only when it is strictly newer than the library: keep the old mtime.
cp -p "$plugin" "$work/vst/brumvex.so"
cp "presets/$bank" "$work/vst/$bank"
# An own config folder keeps the user's Ardour settings untouched. The scan result still goes to
# ~/.cache/ardour7/vst (one small file per scratch folder): Ardour does not find it elsewhere.
export XDG_CONFIG_HOME="$work/config" LXVST_PATH="$work/vst"

source tools/ardour-check/setup.sh
install_check_material "$work/config/ardour7"

echo "== VST scan ($work/vst/brumvex.so)"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$work/vst/brumvex.so" 2>&1 | grep -v '^\[Info\]: Touch'

# Ardour 7.3's headless session crashes now and then while setting up an export (seen with its
# own ACE Reasonable Synth in place of Brumvex too): try again with a fresh session.
log="$work/ardour.log"
for attempt in 1 2 3 4 5; do
    rm -rf "$work/session" "$work/out"/*
    set +e
    CHECK_SESSION="$work/session" CHECK_OUT="$work/out" CHECK_EXPORT_PRESET="$preset_id" \
        ardour7-lua tools/check-in-ardour.lua >"$log" 2>&1
    status=$?
    set -e
    [[ $status -lt 128 ]] && break
    echo "(Ardour died with status $status on attempt $attempt; retrying)"
done
echo "== Ardour (log: $log)"
grep -E '^(PLUGIN|PROGRAMS|PROGRAM|PARAMETERS|PARAMETER|CHAIN|SELECTED|EXPORTED|EDITED|REOPENED)|Error' "$log" || true
[[ $status -eq 0 ]] || { echo "ardour7-lua failed with status $status" >&2; exit 1; }

echo "== Session saved and opened again"
# Each line reads "REOPENED <program> parameter <i> = <value> (saved <value>)".
reopened=$(grep -c '^REOPENED' "$log" || true)
kept=$(grep -cE '^REOPENED .* = ([0-9.]+) \(saved \1\)$' "$log" || true)
echo "$kept of $reopened edited programs came back with their edits"
[[ $reopened -eq 2 && $kept -eq 2 ]] || { echo "RESULT FAILED: edits lost on reopening" >&2; exit 1; }

echo "== Exported audio"
python3 - "$work/out/program-0.wav" "$work/out/program-1.wav" <<'EOF'
import math, struct, sys

def read_float_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = struct.unpack("<%df" % (size // 4), body)
        pos += 8 + size + (size & 1)
    assert fmt and fmt[0] == 3 and fmt[5] == 32, "expected 32-bit float samples"
    return fmt[1], fmt[2], samples

failed = False
for path in sys.argv[1:]:
    channels, rate, x = read_float_wav(path)
    finite = [v for v in x if math.isfinite(v)]
    peak = max(abs(v) for v in finite)
    rms = math.sqrt(sum(v * v for v in finite) / len(finite))
    first = next(i for i, v in enumerate(x) if abs(v) > 0.01) // channels
    quiet = max(abs(v) for v in x[:int(0.25 * rate) * channels])
    print(f"{path}: {channels} ch, {rate} Hz, {len(x) // channels} frames; non-finite samples "
          f"{len(x) - len(finite)}; peak {peak:.4f} ({20 * math.log10(peak):.1f} dBFS); "
          f"RMS {rms:.4f} ({20 * math.log10(rms):.1f} dBFS); first sample above 0.01 at frame "
          f"{first} (first note-on at {int(0.25 * rate)}); peak before it {quiet:.6f}")
    failed |= len(finite) != len(x) or rms < 0.01 or quiet > 0.001
print("RESULT", "FAILED" if failed else "plays: audible, finite, silent before the first note")
sys.exit(1 if failed else 0)
EOF
