-- The DAW side of ardour_reopen.sh, run by Ardour's headless Lua session tool on its dummy audio
-- engine. Two steps, each a process of its own:
--   create <session dir> <out dir> <VST3 name> <LV2 URI>
--     records a test signal and lays it on four stereo tracks: the VST3 on one and the LV2 on
--     another with values off the four-decimal grid, and each again with those values moved onto
--     a grid of 1e-4 of their range (what a four-decimal restore used to give). Renders the four
--     tracks, saves and closes.
--   reopen <session dir> <out dir>
--     opens the saved session, reads the plug-ins' values back and renders the VST3's and the
--     LV2's tracks again.
-- A render is Ardour's bounce of the track's region through its plug-in into new files in the
-- session (Ardour 7.3's export crashes now and then as it finishes, with or without plug-ins).
-- Each step writes the values it set or read, as hexadecimal floats, to
-- <out dir>/<step>-values.txt, and each render's name and files to <out dir>/<step>-renders.txt.

local step, session_dir, out_dir = arg[1], arg[2], arg[3]
local session_name = "reopen"
local sample_rate = 48000
local no_group = PBD.GroupControlDisposition.NoGroup
local formats = { "VST3", "LV2" }
local grid_suffix = " on grid"

local function fail (message)
    print ("FAILED: " .. message)
    os.exit (1)
end

-- The values to set, by parameter name: normalised for the VST3, in the knobs' units for the LV2
-- (whose ports carry the mode's position, n of n:1, dB and ms). None but the mode lies on a
-- four-decimal grid. The mode is the mean-square one, whose detector filters rest at zero in
-- silence: a fresh plug-in that has heard only silence starts its first render from the same
-- state however long the engine ran it before (the gain of the two named modes starts at 0 and
-- rises in silence, so a render would depend on how long the plug-in had been running).
local mean_square_mode = 2
local settings = {
    VST3 = {
        { name = "Compressor mode", value = mean_square_mode / 9 },
        { name = "Threshold", value = 0.3141592653 },
        { name = "Ratio", value = 100 / 169 },
        { name = "Attack", value = 0.2718281828 },
        { name = "Release", value = 0.4142135623 },
        { name = "Sensitivity mids", value = 0.5772156649 },
        { name = "Output gain", value = 0.6180339887 },
    },
    LV2 = {
        { name = "Compressor mode", value = mean_square_mode },
        { name = "Threshold", value = -23.14159265 },
        { name = "Ratio", value = 3.718281828 },
        { name = "Attack", value = 7.389056099 },
        { name = "Release", value = 141.4213562 },
        { name = "Sensitivity mids", value = 1.732050808 },
        { name = "Output gain", value = 2.236067977 },
    },
}

local function wait_ms (milliseconds) ARDOUR.LuaAPI.usleep (milliseconds * 1000) end

-- The detector's low-pass filters hold their output back for their first 6000 oversampled
-- samples (1500 at the session's rate) after the plug-in is created. The engine runs the
-- plug-ins on silence while the transport stands; half a second of that lets every fresh
-- plug-in leave the start-up hold behind before it renders.
local function let_plugins_settle () wait_ms (500) end

local function track_named (name)
    local route = Session:route_by_name (name)
    if route:isnil () then fail ("no track " .. name) end
    return route:to_track ()
end

local function only_region (track)
    local region
    for r in track:playlist ():region_list ():iter () do region = r end
    if region == nil then fail ("no region on " .. track:name ()) end
    return region
end

-- The plug-in on a track (the first processor that is one).
local function plugin_of (track)
    local i = 0
    while true do
        local processor = track:nth_plugin (i)
        if processor:isnil () then fail ("no plug-in on " .. track:name ()) end
        local insert = processor:to_insert ()
        if not insert:isnil () then return processor, insert:plugin (0) end
        i = i + 1
    end
end

-- The parameter's index as Ardour's Lua API counts them (every control, outputs included) and
-- the plug-in's own index of it.
local function parameter_index (plugin, name)
    for which = 0, plugin:parameter_count () - 1 do
        local control, refs = plugin:nth_parameter (which, true)
        if refs[2] and plugin:parameter_is_input (control) and plugin:parameter_label (control) == name then
            return which, control
        end
    end
    fail ("no parameter " .. name .. " on " .. plugin:name ())
end

local function read_value (processor, index)
    local value, refs = ARDOUR.LuaAPI.get_processor_param (processor, index, true)
    if not refs[3] then fail ("cannot read parameter " .. index) end
    return value
end

local function set_value (processor, index, value)
    if not ARDOUR.LuaAPI.set_processor_param (processor, index, value) then
        fail ("cannot set parameter " .. index .. " to " .. value)
    end
end

-- A value on the grid of 1e-4 of the parameter's range as Ardour sees it: the plug-in's
-- normalised range for the VST3, the port's range for the LV2.
local function on_grid (plugin, control, value)
    local _, refs = plugin:get_parameter_descriptor (control, ARDOUR.ParameterDescriptor ())
    local lower, upper = refs[2].lower, refs[2].upper
    local steps = math.floor ((value - lower) / (upper - lower) * 1e4 + 0.5)
    return lower + steps / 1e4 * (upper - lower)
end

-- Renders a track through its plug-in into new files in the session.
local function render_track (track_name, render_name, renders)
    local track = track_named (track_name)
    local region = only_region (track)
    local rendered = track:bounce_range (region:position ():samples (), (region:position () + region:length ()):samples (),
                                         ARDOUR.InterThreadInfo (), track:main_outs (), false, render_name)
    if rendered:isnil () then fail ("cannot render " .. render_name) end
    local line = render_name
    for channel = 0, rendered:to_audioregion ():n_channels () - 1 do
        line = line .. "\t" .. rendered:source (channel):to_filesource ():path ()
    end
    renders[#renders + 1] = line
end

local function write_lines (kind, lines)
    local file = io.open (out_dir .. "/" .. step .. "-" .. kind .. ".txt", "w")
    for _, line in ipairs (lines) do file:write (line .. "\n") end
    file:close ()
end

-- The values each plug-in reports, as exact hexadecimal floats, one line per parameter.
local function report_values ()
    local lines = {}
    for _, format in ipairs (formats) do
        local processor, plugin = plugin_of (track_named (format))
        for _, setting in ipairs (settings[format]) do
            local value = read_value (processor, parameter_index (plugin, setting.name))
            lines[#lines + 1] = string.format ("%s %s %a", format, setting.name, value)
        end
    end
    return lines
end

-- The test signal: the dummy engine's swelling sine sweep on its inputs, recorded at ten times
-- real speed onto the first track and laid on the others as copies of the same region. From
-- then on every track plays its region only, never the live inputs.
local function record_signal (track_names)
    local first = track_named (track_names[1])
    first:rec_enable_control ():set_value (1, no_group)
    Session:maybe_enable_record (false)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    wait_ms (300)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    wait_ms (300)
    Session:disable_record (false, false)
    first:rec_enable_control ():set_value (0, no_group)

    local region = only_region (first)
    for i, name in ipairs (track_names) do
        local track = track_named (name)
        if i > 1 then
            track:playlist ():add_region (ARDOUR.RegionFactory.clone_region (region, true, false), region:position (), 1, false)
        end
        track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, no_group)
    end
end

local function insert_plugin (track_name, identifier, type)
    local processor = ARDOUR.LuaAPI.new_plugin (Session, identifier, type, "")
    if processor:isnil () then fail ("Ardour does not find the plug-in " .. identifier) end
    track_named (track_name):add_processor_by_index (processor, 0, nil, true)
end

-- Sets a format's values on its track, and the same values moved onto the grid on its twin.
local function set_values (format)
    local processor, plugin = plugin_of (track_named (format))
    local twin = plugin_of (track_named (format .. grid_suffix))
    for _, setting in ipairs (settings[format]) do
        local index, control = parameter_index (plugin, setting.name)
        set_value (processor, index, setting.value)
        set_value (twin, index, on_grid (plugin, control, read_value (processor, index)))
    end
end

local function create (vst3_name, lv2_uri)
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    backend:set_driver ("10x Speed")
    backend:set_device_name ("Sine Sweep Swell")
    if not create_session (session_dir, session_name, sample_rate) then fail ("cannot create the session") end

    local track_names = {}
    for _, format in ipairs (formats) do
        table.insert (track_names, format)
        table.insert (track_names, format .. grid_suffix)
    end
    for _, name in ipairs (track_names) do
        local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                                ARDOUR.TrackMode.Normal, true, false)
        if tracks:size () ~= 1 then fail ("cannot add the track " .. name) end
    end
    record_signal (track_names)

    local identifiers = { VST3 = { vst3_name, ARDOUR.PluginType.VST3 }, LV2 = { lv2_uri, ARDOUR.PluginType.LV2 } }
    for _, format in ipairs (formats) do
        for _, name in ipairs ({ format, format .. grid_suffix }) do
            insert_plugin (name, identifiers[format][1], identifiers[format][2])
        end
        set_values (format)
    end
    write_lines ("values", report_values ())

    let_plugins_settle ()
    local renders = {}
    for _, format in ipairs (formats) do
        render_track (format, "created-" .. format, renders)
        render_track (format .. grid_suffix, "on-grid-" .. format, renders)
    end
    write_lines ("renders", renders)

    Session:save_state ("", false, false, false, false, false)
    close_session ()
end

local function reopen ()
    AudioEngine:set_backend ("None (Dummy)", "", "")
    if not load_session (session_dir, session_name) then fail ("cannot open the saved session") end
    write_lines ("values", report_values ())
    let_plugins_settle ()
    local renders = {}
    for _, format in ipairs (formats) do render_track (format, "reopened-" .. format, renders) end
    write_lines ("renders", renders)
    close_session ()
end

if step == "create" then
    create (arg[4], arg[5])
elseif step == "reopen" then
    reopen ()
else
    fail ("usage: ardour_reopen.lua create|reopen <session dir> <out dir> [<VST3 name> <LV2 URI>]")
end
