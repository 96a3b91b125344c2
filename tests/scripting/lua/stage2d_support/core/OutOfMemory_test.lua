local T = testkit

-- Running out of memory is Lua's memory error ("not enough memory") wherever
-- it happens: in the script state, or in native code a script called (a
-- std::bad_alloc). Its report says where, as other script errors do, and
-- that the script memory limit was reached when that refused; of the errors
-- since the limit was set, the first and each that doubles the count are
-- reported.

local SOURCE = debug.getinfo(1, "S").short_src

-- What the guide's handler logs: the message and a traceback.
local handled = {}
local function guideHandler(message)
    handled[#handled + 1] = "mygame: error: " .. tostring(message) .. "\n" .. debug.traceback()
end

local runs = 0
local function runaway()
    runs = runs + 1
    local t = {}
    for i = 1, 1e9 do
        t[i] = { i } -- RUNAWAY
    end
end

local RUNAWAY_LINE
for n, line in ipairs((function()
    local lines = {}
    for l in io.lines(debug.getinfo(1, "S").source:sub(2)) do
        lines[#lines + 1] = l
    end
    return lines
end)()) do
    if line:find("-- RUNAWAY", 1, true) and not line:find("find", 1, true) then
        RUNAWAY_LINE = n
    end
end
local RUNAWAY_DEFINED = debug.getinfo(runaway, "S").linedefined

-- Runs `fn` as a scheduled function for a few frames (at the script memory
-- limit) and answers the log lines.
local function scheduledAtTheLimit(fn, frames)
    local scheduler = CCDirector:sharedDirector():getScheduler()
    local entry
    local lines = T.logged(function()
        T.scriptMemoryLimit(4 * 1024 * 1024)
        entry = scheduler:scheduleScriptFunc(fn, 0, false)
        T.frames(frames)
        scheduler:unscheduleScriptEntry(entry)
        T.scriptMemoryLimit(nil)
    end)
    collectgarbage()
    return lines
end

-- How many of `errors` memory errors in a row are reported: the first, and
-- each that doubles the count.
local function reportedOf(errors)
    local n, count = 0, 1
    while count <= errors do
        n, count = n + 1, count * 2
    end
    return n
end

test("a runaway at the script memory limit is reported with its place, the first and each doubling", function()
    __G__TRACKBACK__ = nil
    runs = 0
    local lines = scheduledAtTheLimit(runaway, 6)
    local where = SOURCE .. ":" .. RUNAWAY_LINE .. ": not enough memory"
    local reports = {}
    for _, line in ipairs(lines) do
        if line:find("[LUA ERROR]", 1, true) then
            reports[#reports + 1] = line
            T.eq(line:sub(1, #("Stage2d: [LUA ERROR] " .. where)), "Stage2d: [LUA ERROR] " .. where, "the place")
            T.ok(line:find("\nstack traceback:\n\t" .. SOURCE .. ":" .. RUNAWAY_LINE .. ": in function <" .. SOURCE
                .. ":" .. RUNAWAY_DEFINED .. ">", 1, true), "the function in the traceback: " .. line)
        end
    end
    T.ok(runs >= 4 and runs <= 7, "it ran each frame: " .. runs)
    T.eq(#reports, 3, "the first, second and fourth: " .. table.concat(lines, " | "))
    T.ok(reports[1]:find(where .. ": the script memory limit of %d+%.%d MiB was reached\n"), reports[1])
    T.ok(reports[2]:find(where .. " (2 times so far at the script memory limit of ", 1, true), reports[2])
    T.ok(reports[3]:find(where .. " (4 times so far at the script memory limit of ", 1, true), reports[3])
    T.ok(reports[3]:find("; a repeat is reported when the count doubles)\nstack traceback:", 1, true), reports[3])
end)

test("a game that hoards at the script memory limit is told once which setting raises it", function()
    __G__TRACKBACK__ = nil
    hoard = {}
    local function grow()
        for i = 1, 2000 do
            hoard[#hoard + 1] = { i } -- HOARD
        end
    end
    local scheduler = CCDirector:sharedDirector():getScheduler()
    local errors = 0
    local lines = T.logged(function()
        T.scriptMemoryLimit(2 * 1024 * 1024, "GameMemoryLimit")
        local entry = scheduler:scheduleScriptFunc(function()
            errors = errors + 1 -- counted before it runs out
            grow()
            errors = errors - 1
        end, 0, false)
        T.frames(120)
        scheduler:unscheduleScriptEntry(entry)
        T.scriptMemoryLimit(nil)
    end)
    local filled = #hoard
    hoard = nil
    collectgarbage()
    T.ok(errors > 40, "it ran out again and again: " .. errors)
    T.eq(#lines, reportedOf(errors), "reports of " .. errors .. ": " .. table.concat(lines, " | "))
    local named = 0
    for _, line in ipairs(lines) do
        local _, n = line:gsub("GameMemoryLimit", "")
        named = named + n
    end
    T.eq(named, 1, "the setting named once")
    T.ok(lines[1]:find("not enough memory: the script memory limit of %d+%.%d MiB was reached %(the setting "
        .. "GameMemoryLimit raises it%)\nstack traceback:"), lines[1])
    T.ok(filled > 0)
end)

test("the game's message handler gets the place of a runaway", function()
    __G__TRACKBACK__ = guideHandler
    handled, runs = {}, 0
    local lines = scheduledAtTheLimit(runaway, 2)
    __G__TRACKBACK__ = T.defaultTraceback
    T.eq(#lines, 0, "nothing logged beside: " .. table.concat(lines, " | "))
    T.ok(runs > 0, "it ran")
    T.eq(#handled, reportedOf(runs), "the first and each doubling")
    local where = "mygame: error: " .. SOURCE .. ":" .. RUNAWAY_LINE .. ": not enough memory"
    for _, line in ipairs(handled) do
        T.eq(line:sub(1, #where), where, "through the handler")
        T.ok(line:find("\nstack traceback:\n", 1, true), line)
        T.ok(line:find("in function <" .. SOURCE .. ":" .. RUNAWAY_DEFINED .. ">", 1, true), line)
    end
end)

test("a script's own pcall gets Lua's plain message", function()
    T.scriptMemoryLimit(4 * 1024 * 1024)
    local ok, err = pcall(runaway)
    T.scriptMemoryLimit(nil)
    collectgarbage()
    T.eq(ok, false, "failed")
    T.eq(err, "not enough memory", "the message")
end)

test("a call a native exception ended is reported, not dropped", function()
    for _, handler in ipairs({ false, true }) do
        local seen = {}
        __G__TRACKBACK__ = handler and function(message) seen[#seen + 1] = message end or nil
        local lines = T.logged(function() T.engineExecuteString("testkit.nativeThrow()") end)
        __G__TRACKBACK__ = T.defaultTraceback
        if handler then
            T.eq(#lines, 0, "nothing logged: " .. table.concat(lines, " | "))
            T.eq(table.concat(seen, " | "), "a native exception ended the script call", "the handler's")
        else
            T.eq(table.concat(lines, " | "), "Stage2d: [LUA ERROR] a native exception ended the script call", "logged")
        end
    end
end)

-- A native allocation that fails (an array of the engine past what the
-- allocator gives, in a process of its own) inside a bound call.
test("a std::bad_alloc in a bound call is Lua's memory error, reported with its place", function()
    local folder = T.tempdir()
    local script = folder .. "native_test.lua"
    T.ok(T.writefile(script, [[
local T = testkit
local SOURCE = debug.getinfo(1, "S").short_src
local node = CCNode:create()
node:retain()
-- an array of a million objects takes 8 MiB: more than the allocator gives
local function grow(array)
    for i = 1, 1100000 do
        array:addObject(node) -- line 8
    end
end

test("pcall", function()
    local array = CCArray:create()
    array:retain()
    local result = T.pack(pcall(grow, array))
    T.eq(result.n, 2, "false and the message")
    T.eq(result[1], false, "failed")
    T.eq(result[2], "not enough memory", "the message")
    T.eq(array:count(), 524288, "the array as it was")
    array:release()
end)

test("coroutine", function()
    local array = CCArray:create()
    array:retain()
    local ok, err = coroutine.resume(coroutine.create(grow), array)
    T.eq(ok, false, "failed")
    T.eq(err, "not enough memory", "the message")
    array:release()
end)

test("scheduled, reported with its place", function()
    for _, handler in ipairs({ false, true }) do
        local seen = {}
        __G__TRACKBACK__ = handler and function(message) seen[#seen + 1] = message end or nil
        T.scriptMemoryLimit(nil) -- the memory errors counted anew
        local array = CCArray:create()
        array:retain()
        local scheduler = CCDirector:sharedDirector():getScheduler()
        local runs = 0
        local entry = scheduler:scheduleScriptFunc(function()
            runs = runs + 1
            grow(array)
        end, 0, false)
        local lines = T.logged(function() T.frames(2) end)
        scheduler:unscheduleScriptEntry(entry)
        array:release()
        __G__TRACKBACK__ = T.defaultTraceback
        local report = handler and seen[1] or (lines[1] or ""):match("^Stage2d: %[LUA ERROR%] (.*)$")
        T.ok(runs > 0, "it ran")
        T.eq(#(handler and seen or lines), runs, "one report a run: " .. table.concat(lines, " | "))
        local where = SOURCE .. ":8: not enough memory\nstack traceback:\n\t[C]: in function 'addObject'\n\t"
            .. SOURCE .. ":8: in function 'grow'"
        T.eq(tostring(report):sub(1, #where), where, "the place")
    end
end)

test("done", function()
    node:release()
end)
]]), "written")
    local asan = os.getenv("ASAN_OPTIONS")
    T.eq(T.spawn(script, false, {
        ASAN_OPTIONS = (asan and asan ~= "" and asan .. ":" or "") .. "allocator_may_return_null=1:max_allocation_size_mb=4",
    }), 0, "the cases in a process of their own")
end)
