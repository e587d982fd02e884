# Sourced by tools/check-in-ardour.sh and tools/check-lv2-in-ardour.sh: what both hand to a
# scratch Ardour 7 configuration. install_check_material CONFIG_DIR puts there the Lua processor
# that plays the check phrase and the export preset (WAV, 32-bit float) named by $preset_id.
preset_id=6b1d9c2e-5b7a-4f1e-9a51-0c3e6f2b7d41

install_check_material() {
    local config=$1 here
    here=$(dirname "${BASH_SOURCE[0]}")
    mkdir -p "$config/scripts" "$config/export"
    cp "$here/brumvex_check_notes.lua" "$config/scripts/brumvex_check_notes.lua"
    # Float samples, so that values above full scale or NaN would show in the file as they came
    # out.
    cat >"$config/export/brumvex-check.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="Brumvex check: WAV 32-bit float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
PRESET
}
