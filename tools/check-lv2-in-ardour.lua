-- Headless Ardour 7 check of Brumvex's LV2 build, run twice by tools/check-lv2-in-ardour.sh, which
-- judges what both runs leave. CHECK_PHASE=create: the plug-in and its presets as Ardour finds
-- them, a phrase exported playing in two programs, an edit in each, exported again, and the
-- session saved. CHECK_PHASE=reopen, in a fresh Ardour: that session opened, each edited program
-- exported playing, and the session saved once more as the snapshot "reopened".
local session_dir = assert(os.getenv("CHECK_SESSION"), "CHECK_SESSION is not set")
local out_dir = assert(os.getenv("CHECK_OUT"), "CHECK_OUT is not set")
local export_preset = assert(os.getenv("CHECK_EXPORT_PRESET"), "CHECK_EXPORT_PRESET is not set")
local phase = assert(os.getenv("CHECK_PHASE"), "CHECK_PHASE is not set")
local uri = "https://brumvex.example/plugins/brumvex"
local session_name = "brumvex-lv2-check"
local rate = 44100
local seconds = 5

-- (program, parameter, value in the port's own unit): the filter opened fully in Brumvex Classic
-- (1400 Hz to 18000 Hz, stored as 1), the shaper set to 0.6 in Sub Bass (from 0; an amount is
-- stored as it is). Each is stored exactly and changes the sound plainly: the one brighter, the
-- other louder.
local edits = { { 0, 19, 18000 }, { 1, 33, 0.6 } }

-- A program is chosen as a keyboard chooses it, by a MIDI program change sent to the plug-in:
-- Ardour's preset menu loads a preset into the selected program instead, and has no LV2 program
-- list. The plug-in takes the message at its next block, with the transport stopped too.
-- Waits until the engine has run `cycles` more process cycles, so that an event or a control
-- value written before has been taken up by the plug-in; gives up after 10 s.
local function wait_cycles(cycles)
	local last = AudioEngine:processed_samples()
	local deadline = os.time() + 10
	while cycles > 0 and os.time() < deadline do
		ARDOUR.LuaAPI.usleep(5000) -- between polls
		local now = AudioEngine:processed_samples()
		if now ~= last then
			cycles = cycles - 1
			last = now
		end
	end
	assert(cycles == 0, "the engine ran no process cycles")
end

local function select_program(insert, number)
	local parser = ARDOUR.RawMidiParser()
	parser:process_byte(0xC0)
	assert(parser:process_byte(number), "not a program change")
	assert(insert:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(),
		parser:midi_buffer()), "Ardour did not take the program change")
	wait_cycles(2)
	print(string.format("SELECTED program %d", number))
end

local function export(s, name)
	local e = s:simple_export()
	e:set_name(name)
	e:set_folder(out_dir)
	e:set_range(0, seconds * rate)
	assert(e:set_preset(export_preset), "the float WAV export preset was not found")
	assert(e:run_export(), "the export failed")
	print("EXPORTED " .. out_dir .. "/" .. name .. ".wav")
end

AudioEngine:set_backend("None (Dummy)", "", "")

if phase == "create" then
	local s = create_session(session_dir, session_name, rate)
	assert(s, "could not create the session")
	-- Ardour 7.3 headless is less crash-prone when the engine has settled before the first route.
	wait_cycles(8)

	local pinfo = ARDOUR.LuaAPI.new_plugin_info(uri, ARDOUR.PluginType.LV2)
	assert(not pinfo:isnil(), "Ardour does not list the plug-in: is the bundle in ~/.lv2?")
	print(string.format("PLUGIN %s | %s | %s | %s | instrument %s", pinfo.name, pinfo.creator,
		pinfo.unique_id, pinfo.category, tostring(pinfo:is_instrument())))

	-- The bundle's presets, as Ardour's preset menu offers them.
	local presets = pinfo:get_presets(false)
	print("PRESETS " .. presets:size())
	local n = 0
	for r in presets:iter() do
		print(string.format("PRESET %3d %s %s", n, r.uri, r.label))
		n = n + 1
	end

	local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
		ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, pinfo, nil, nil, 1, "synth",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front()
	local synth = track:nth_plugin(0)
	local insert = synth:to_insert()
	local plugin = insert:plugin(0)
	local controls = {}
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
			controls[#controls + 1] = i
		end
	end
	print("CONTROLS " .. #controls)
	for _, i in ipairs(controls) do
		print(string.format("CONTROL %2d %-16s %s", i, plugin:parameter_label(i),
			tostring(ARDOUR.LuaAPI.get_processor_param(synth, i))))
	end

	-- A session has no Lua way to make a MIDI region without the editor, so a small Lua processor
	-- in front of the synth plays the phrase at fixed session positions.
	local notes = ARDOUR.LuaAPI.new_luaproc(s, "Brumvex Check Notes")
	assert(not notes:isnil(), "the note player script was not found")
	assert(track:add_processor_by_index(notes, 0, nil, true) == 0, "could not insert the note player")
	wait_cycles(4)
	print("CHAIN " .. track:nth_plugin(0):display_name() .. " -> " .. track:nth_plugin(1):display_name())

	select_program(insert, 0)
	export(s, "program-0")
	select_program(insert, 1)
	export(s, "program-1")

	-- Edits in two programs, each exported playing; the session is saved with program 1 selected.
	for _, e in ipairs(edits) do
		select_program(insert, e[1])
		ARDOUR.LuaAPI.set_processor_param(synth, e[2], e[3])
		wait_cycles(2)
		print(string.format("EDITED program %d parameter %d %s = %s", e[1], e[2],
			plugin:parameter_label(e[2]), tostring(ARDOUR.LuaAPI.get_processor_param(synth, e[2]))))
		export(s, "edited-" .. e[1])
	end
	s:save_state("", false, false, false, false, false)
	print("SAVED " .. session_dir .. "/" .. session_name .. ".ardour")

	-- Drop every reference to session objects first: luasession frees them after closing
	-- otherwise.
	presets, tracks, track, synth, insert, plugin, notes, pinfo = nil, nil, nil, nil, nil, nil, nil, nil
	collectgarbage()
	close_session()
elseif phase == "reopen" then
	local s = load_session(session_dir, session_name)
	assert(s, "could not open the saved session")
	wait_cycles(8)
	local route = s:route_by_name("synth")
	assert(not route:isnil(), "the reopened session has no synth track")
	local synth = nil
	for i = 0, 3 do
		local proc = route:nth_plugin(i)
		if not proc:isnil() and proc:display_name() == "Brumvax" then synth = proc end
	end
	assert(synth, "the reopened session has no Brumvax on its track")
	local insert = synth:to_insert()
	local plugin = insert:plugin(0)
	-- Ardour's controls hold the port values it saved: the last ones written, whichever program
	-- each was written in.
	for _, e in ipairs(edits) do
		print(string.format("REOPENED control %d %s = %s", e[2], plugin:parameter_label(e[2]),
			tostring(ARDOUR.LuaAPI.get_processor_param(synth, e[2]))))
	end
	-- Each edited program played again; then the plug-in's state saved once more, from this
	-- instance, with program 0 selected, so that the state differs and Ardour writes it anew.
	for i = #edits, 1, -1 do
		select_program(insert, edits[i][1])
		export(s, "reopened-" .. edits[i][1])
	end
	s:save_state("reopened", false, false, false, false, false)
	print("SAVED " .. session_dir .. "/reopened.ardour")
	route, synth, insert, plugin = nil, nil, nil, nil
	collectgarbage()
	close_session()
else
	error("CHECK_PHASE is create or reopen, not " .. phase)
end
