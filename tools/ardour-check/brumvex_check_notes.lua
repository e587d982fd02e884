ardour {
	["type"] = "dsp", name = "Brumvex Check Notes", category = "Utility", license = "MIT",
	author = "Brumvex", description = [[Plays a fixed phrase at fixed session positions.]]
}
-- { start in seconds, length in seconds, note, velocity }
local phrase = { { 0.25, 0.5, 48, 100 }, { 1.0, 0.5, 52, 80 }, { 1.75, 0.5, 55, 110 }, { 2.5, 1.0, 60, 127 } }
local events = {}
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
function dsp_init (rate)
	for _, n in ipairs (phrase) do
		events[#events + 1] = { math.floor (n[1] * rate + 0.5), { 0x90, n[3], n[4] } }
		events[#events + 1] = { math.floor ((n[1] + n[2]) * rate + 0.5), { 0x80, n[3], 0 } }
	end
	table.sort (events, function (a, b) return a[1] < b[1] end)
end
function dsp_run (_, _, n_samples)
	local cnt = 1
	for _, ev in ipairs (midiin) do midiout[cnt] = { time = ev.time, data = ev.data }; cnt = cnt + 1 end
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample ()
	for _, e in ipairs (events) do
		if e[1] >= pos and e[1] < pos + n_samples then
			-- block times are 1-based
			midiout[cnt] = { time = e[1] - pos + 1, data = e[2] }; cnt = cnt + 1
		end
	end
end
