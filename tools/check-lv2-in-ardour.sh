#!/usr/bin/env bash
# By-hand check that Brumvex's LV2 bundle is found in ~/.lv2 by Ardour 7 with nothing set up,
# plays there, and that a saved session keeps edits made in two programs (not a test, not in CI).
# Usage: tools/check-lv2-in-ardour.sh [BUNDLE]   (default dist/linux-x86_64/brumvex.lv2)
# Needs the Debian package ardour (7.x) and python3; leaves everything in a scratch folder it names.
set -euo pipefail
cd "$(dirname "$0")/.."
bundle=$(realpath "${1:-dist/linux-x86_64/brumvex.lv2}")
uri="https://brumvex.example/plugins/brumvex"
for need in ardour7-lua python3; do
    command -v "$need" >/dev/null || { echo "missing: $need (Debian package ardour)" >&2; exit 2; }
done
[[ -f "$bundle/manifest.ttl" && -f "$bundle/brumvex_lv2.so" ]] ||
    { echo "no LV2 bundle at $bundle" >&2; exit 2; }

# Ardour (through lilv) searches ~/.lv2 and the system folders below, unless LV2_PATH is set.
# Another copy of the plug-in there would leave it open which one Ardour loaded.
others=$(grep -lsF "<$uri>" /usr/lib/x86_64-linux-gnu/lv2/*/manifest.ttl /usr/lib/lv2/*/manifest.ttl \
    /usr/local/lib/lv2/*/manifest.ttl || true)
[[ -z "$others" ]] || { echo "another copy of the plug-in is installed: $others" >&2; exit 2; }

work=$(mktemp -d /tmp/brumvex-ardour-lv2-XXXXXX)
# A scratch HOME, not LV2_PATH: the plug-in must be found where a user installs it, in ~/.lv2,
# through Ardour's default search path, which LV2_PATH would replace. Ardour's configuration and
# cache then live below it too, fresh, so the user's ~/.lv2, settings and cache stay untouched.
home="$work/home"
config="$home/.config/ardour7"
mkdir -p "$home/.lv2" "$config/scripts" "$config/export" "$work/out"
cp -r "$bundle" "$home/.lv2/brumvex.lv2"
run_env=(env -u LV2_PATH -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home")

source tools/ardour-check/setup.sh
install_check_material "$config"

echo "== Bundle ($home/.lv2/brumvex.lv2; LV2_PATH unset, HOME=$home)"
if command -v lv2info >/dev/null; then
    "${run_env[@]}" lv2info "$uri" | grep -E '^\s*(Bundle|Binary):' | head -2
fi

# Ardour 7.3's headless session often dies of a corrupted heap while exporting (most runs of six
# exports, with its own ACE Reasonable Synth in place of Brumvex and no other processor too): each
# phase is tried again, from where the phase before it left the session. The session is reopened
# in a fresh Ardour, as a user reopens a project.
log="$work/ardour.log"
: >"$log"
run_phase() {
    local phase=$1 status
    for attempt in $(seq 10); do
        rm -rf "$work/session" "$work/out/$2"*
        [[ $phase == create ]] || cp -a "$work/session-saved" "$work/session"
        set +e
        "${run_env[@]}" CHECK_PHASE="$phase" CHECK_SESSION="$work/session" CHECK_OUT="$work/out" \
            CHECK_EXPORT_PRESET="$preset_id" stdbuf -oL ardour7-lua tools/check-lv2-in-ardour.lua \
            >"$work/ardour-$phase.log" 2>&1
        status=$?
        set -e
        [[ $status -lt 128 ]] && break
        echo "(Ardour died with status $status in phase $phase, attempt $attempt; trying again)"
    done
    cat "$work/ardour-$phase.log" >>"$log"
    grep -E '^(PLUGIN|PRESETS|PRESET|CONTROLS|CONTROL|CHAIN|SELECTED|EXPORTED|EDITED|SAVED|REOPENED)|Error' \
        "$work/ardour-$phase.log" || true
    [[ $status -eq 0 ]] || { echo "ardour7-lua failed with status $status" >&2; exit 1; }
}
echo "== Ardour: create, play, edit, save (log: $log)"
run_phase create ""
cp -a "$work/session" "$work/session-saved"
echo "== Ardour: reopen in a fresh Ardour, play, save again"
run_phase reopen reopened-

echo "== Session saved, opened again and saved once more"
kept=0
python3 - "$work/session" "presets/BRuMvEX_pReSEts.{0}" <<'EOF' || kept=1
import base64, re, struct, sys
from pathlib import Path

session, bank_file = Path(sys.argv[1]), Path(sys.argv[2])
NUM_PROGRAMS, NUM_PARAMS = 128, 34
edits = {(0, 19): 1.0, (1, 33): 0.6}  # as tools/check-lv2-in-ardour.lua makes them

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]

def factory():
    # The shipped bank file: each program a 32-byte name and its values.
    data = bank_file.read_bytes()
    rec = 32 + 4 * NUM_PARAMS
    return [struct.unpack_from("<%df" % NUM_PARAMS, data, p * rec + 32) for p in range(NUM_PROGRAMS)]

def state_of(snapshot):
    # The snapshot names the folder of the plug-in's state; the state holds the bank chunk.
    xml = (session / snapshot).read_text()
    proc = re.search(r'<Processor [^>]*name="Brumvax".*?</Processor>', xml, re.S).group(0)
    plugin_id = re.search(r'<Processor id="(\d+)"', proc).group(1)
    state_dir = re.search(r'<lv2 [^>]*state-dir="([^"]+)"', proc).group(1)
    path = session / "plugins" / plugin_id / state_dir / "state.ttl"
    text = path.read_text()
    m = re.search(r'#bank>\s+(?:"""(.*?)"""|"([^"]*)")', text, re.S)
    data = base64.b64decode(re.sub(r"\s", "", m.group(1) or m.group(2)))
    magic, version, kind, length, count, nvals, nbytes, current = struct.unpack_from("<4s7I", data)
    assert (magic, version, kind, length, count, nvals) == (b"BRVX", 1, 0, len(data), NUM_PROGRAMS,
                                                            NUM_PARAMS), "not a bank chunk"
    rec = nbytes + 4 * nvals
    programs = [struct.unpack_from("<%df" % nvals, data, 32 + p * rec + nbytes)
                for p in range(count)]
    return path.relative_to(session), current, programs

ref = factory()
failed = False
for snapshot, expect_current in (("brumvex-lv2-check.ardour", 1), ("reopened.ardour", 0)):
    try:
        path, current, programs = state_of(snapshot)
    except (OSError, AttributeError, AssertionError) as e:
        print(f"{snapshot}: no state of the plug-in to read ({e or 'not found'})")
        failed = True
        continue
    changed = {(p, i): programs[p][i] for p in range(NUM_PROGRAMS) for i in range(NUM_PARAMS)
               if programs[p][i] != ref[p][i]}
    shown = ", ".join(f"program {p} parameter {i} = {v:.6g} (factory {ref[p][i]:.6g})"
                      for (p, i), v in sorted(changed.items()))
    print(f"{snapshot}: state {path}: program {current} selected; changed from the factory bank: "
          f"{shown or 'nothing'}")
    failed |= current != expect_current or changed != {k: f32(v) for k, v in edits.items()}
print("RESULT", "FAILED: the state does not hold exactly the two edits" if failed else
      "kept: both edits, each in its program, saved and handed back by the reopened plug-in")
sys.exit(1 if failed else 0)
EOF

echo "== Exported audio"
played=0
python3 - "$work/out" <<'EOF' || played=1
import math, struct, sys
from pathlib import Path

out = Path(sys.argv[1])

def read_float_wav(path):
    data = path.read_bytes()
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

def rms_of(x):
    return math.sqrt(sum(v * v for v in x) / len(x))

# What a pass sounds like: its level, and its high-frequency content (the RMS of the second
# difference against the RMS). Two passes of one phrase differ sample by sample, since the
# oscillators' phases run on from one pass to the next; these measures do not depend on them.
def sound_of(x, channels):
    mono = [sum(x[i:i + channels]) / channels for i in range(0, len(x), channels)]
    second = [a - 2 * b + c for a, b, c in zip(mono, mono[1:], mono[2:])]
    level = rms_of(mono)
    return {"level": level, "highs": rms_of(second) / level}

failed = False
sound = {}
for name in ("program-0", "program-1", "edited-0", "edited-1", "reopened-0", "reopened-1"):
    path = out / f"{name}.wav"
    channels, rate, x = read_float_wav(path)
    finite = [v for v in x if math.isfinite(v)]
    peak = max(abs(v) for v in finite)
    rms = rms_of(finite)
    first = next(i for i, v in enumerate(x) if abs(v) > 0.01) // channels
    quiet = max(abs(v) for v in x[:int(0.25 * rate) * channels])
    print(f"{path.name}: {channels} ch, {rate} Hz, {len(x) // channels} frames; non-finite "
          f"samples {len(x) - len(finite)}; peak {peak:.4f} ({20 * math.log10(peak):.1f} dBFS); "
          f"RMS {rms:.4f} ({20 * math.log10(rms):.1f} dBFS); first sample above 0.01 at frame "
          f"{first} (first note-on at {int(0.25 * rate)}); peak before it {quiet:.6f}")
    failed |= len(finite) != len(x) or rms < 0.01 or quiet > 0.001
    sound[name] = sound_of(finite, channels)

# Each edit must be heard (the measure it moves most moves by half or more), and heard again after
# reopening (that measure of the reopened pass within a third of the edit's distance).
for p in (0, 1):
    factory, edited, reopened = sound[f"program-{p}"], sound[f"edited-{p}"], sound[f"reopened-{p}"]
    shift = {k: abs(math.log(edited[k] / factory[k])) for k in factory}
    key = max(shift, key=shift.get)
    drift = abs(math.log(reopened[key] / edited[key]))
    print(f"program {p}: {key}: factory {factory[key]:.4g}, edited {edited[key]:.4g}, reopened "
          f"{reopened[key]:.4g} (the edit moves it {math.exp(shift[key]):.2f}x; reopened lies "
          f"{math.exp(drift):.2f}x from edited)")
    failed |= shift[key] < math.log(1.5) or drift > shift[key] / 3
print("RESULT", "FAILED" if failed else
      "plays: audible, finite, silent before the first note; each edit heard, and heard again "
      "after reopening")
sys.exit(1 if failed else 0)
EOF
exit $((kept || played))
