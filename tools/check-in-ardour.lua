-- Headless Ardour 7 check of Brumvex: programs as Ardour lists them, two programs exported playing,
-- and edits in two programs kept by a saved session when it is opened again.
local session_dir = assert(os.getenv("CHECK_SESSION"), "CHECK_SESSION is not set")
local out_dir = assert(os.getenv("CHECK_OUT"), "CHECK_OUT is not set")
local export_preset = assert(os.getenv("CHECK_EXPORT_PRESET"), "CHECK_EXPORT_PRESET is not set")
local seconds = 5

AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(session_dir, "brumvex-check", 44100)
assert(s, "could not create the session")
-- Ardour 7.3 headless is less crash-prone when the engine has settled before the first route.
ARDOUR.LuaAPI.usleep(500000)

local pinfo = ARDOUR.LuaAPI.new_plugin_info("Brumvax", ARDOUR.PluginType.LXVST)
assert(not pinfo:isnil(), "Ardour does not list the plug-in: was the VST scan run on this folder?")
print(string.format("PLUGIN %s | %s | unique id %s | %s | instrument %s", pinfo.name, pinfo.creator,
    pinfo.unique_id, pinfo.category, tostring(pinfo:is_instrument())))

-- VST 2 programs are what Ardour offers as the plug-in's factory presets.
local presets = pinfo:get_presets(false)
print("PROGRAMS " .. presets:size())
local n = 0
for r in presets:iter() do
    print(string.format("PROGRAM %3d %s %s", n, r.uri, r.label))
    n = n + 1
end

local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, pinfo, nil, nil, 1, "synth",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local synth = track:nth_plugin(0)
local plugin = synth:to_insert():plugin(0)
print("PARAMETERS " .. plugin:parameter_count())
for i = 0, plugin:parameter_count() - 1 do
    print(string.format("PARAMETER %2d %-16s %s", i, plugin:parameter_label(i),
        tostring(ARDOUR.LuaAPI.get_processor_param(synth, i))))
end

-- A session has no Lua way to make a MIDI region without the editor, so a small Lua processor in
-- front of the synth plays the phrase at fixed session positions.
local notes = ARDOUR.LuaAPI.new_luaproc(s, "Brumvex Check Notes")
assert(not notes:isnil(), "the note player script was not found")
assert(track:add_processor_by_index(notes, 0, nil, true) == 0, "could not insert the note player")
ARDOUR.LuaAPI.usleep(500000)
print("CHAIN " .. track:nth_plugin(0):display_name() .. " -> " .. track:nth_plugin(1):display_name())

local function export_program(label, name)
    local preset = plugin:preset_by_label(label)
    assert(preset and preset.valid, "Ardour has no program " .. label)
    assert(plugin:load_preset(preset), "Ardour could not select program " .. label)
    print(string.format("SELECTED %s %s (Ardour's last preset: %s)", preset.uri, label,
        plugin:last_preset().label))
    local e = s:simple_export()
    e:set_name(name)
    e:set_folder(out_dir)
    e:set_range(0, seconds * 44100)
    assert(e:set_preset(export_preset), "the float WAV export preset was not found")
    assert(e:run_export(), "the export failed")
    print("EXPORTED " .. out_dir .. "/" .. name .. ".wav")
end

export_program("Brumvex Classic", "program-0")
export_program("Sub Bass", "program-1")

-- Edits in two programs, then the session saved, closed and opened again: the plug-in's programs
-- travel in the session as its bank chunk, so both edits must come back, each in its program.
local edits = { { "Brumvex Classic", 19, 0.625 }, { "Sub Bass", 19, 0.375 } }
local function select_program(p, label)
	local preset = p:preset_by_label(label)
	assert(preset and preset.valid, "Ardour has no program " .. label)
	assert(p:load_preset(preset), "Ardour could not select program " .. label)
	ARDOUR.LuaAPI.usleep(100000)
end
for _, e in ipairs(edits) do
	select_program(plugin, e[1])
	ARDOUR.LuaAPI.set_processor_param(synth, e[2], e[3])
	ARDOUR.LuaAPI.usleep(100000)
	print(string.format("EDITED %s parameter %d = %s", e[1], e[2],
		tostring(ARDOUR.LuaAPI.get_processor_param(synth, e[2]))))
end
s:save_state("", false, false, false, false, false)

-- Drop every reference to session objects first: luasession frees them after closing otherwise.
presets, tracks, track, synth, plugin, notes, pinfo = nil, nil, nil, nil, nil, nil, nil
collectgarbage()
close_session()

s = load_session(session_dir, "brumvex-check")
assert(s, "could not open the saved session again")
ARDOUR.LuaAPI.usleep(500000)
local route = s:route_by_name("synth")
assert(not route:isnil(), "the reopened session has no synth track")
synth = nil
for i = 0, 3 do
	local proc = route:nth_plugin(i)
	if not proc:isnil() and proc:display_name() == "Brumvax" then synth = proc end
end
assert(synth, "the reopened session has no Brumvax on its track")
plugin = synth:to_insert():plugin(0)
for _, e in ipairs(edits) do
	select_program(plugin, e[1])
	print(string.format("REOPENED %s parameter %d = %s (saved %s)", e[1], e[2],
		tostring(ARDOUR.LuaAPI.get_processor_param(synth, e[2])), tostring(e[3])))
end
route, synth, plugin = nil, nil, nil
collectgarbage()
close_session()
