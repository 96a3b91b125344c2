-- The Lua test runner. A test script declares its cases with
--
--   test("what it shows", function() ... end)
--
-- and checks with testkit.eq / near / ok / raises. Cases run in order, each
-- protected; errors that reach the scripts' "__G__TRACKBACK__" during a case
-- (handler errors inside engine calls) fail that case too. The summary goes
-- to standard output; print is silent in this state.

local T = testkit
local cases = {}

function test(name, fn)
    cases[#cases + 1] = { name = name, fn = fn }
end

local function describe(v)
    if type(v) == "string" then
        return string.format("%q", v)
    end
    return tostring(v)
end

function T.eq(actual, expected, what)
    if actual ~= expected then
        error(string.format("%s: expected %s, got %s", what or "value", describe(expected), describe(actual)), 2)
    end
end

function T.near(actual, expected, eps, what)
    if type(actual) ~= "number" or math.abs(actual - expected) > (eps or 1e-4) then
        error(string.format("%s: expected %s (within %s), got %s", what or "value", tostring(expected),
            tostring(eps or 1e-4), describe(actual)), 2)
    end
end

function T.ok(cond, what)
    if not cond then
        error((what or "condition") .. " does not hold", 2)
    end
end

-- Calls fn, which must fail; the message must contain `text` (plain).
function T.raises(fn, text)
    local ok, err = pcall(fn)
    if ok then
        error("expected an error" .. (text and (" containing " .. describe(text)) or ""), 2)
    end
    if text and not string.find(tostring(err), text, 1, true) then
        error(string.format("error %s does not contain %s", describe(tostring(err)), describe(text)), 2)
    end
    return err
end

-- A list of the values given, n included, for comparing argument lists.
function T.pack(...)
    return { n = select("#", ...), ... }
end

-- Steps n frames of dt seconds each (a 60th by default).
function T.frames(n, dt)
    for _ = 1, n do
        T.frame(dt)
    end
end

-- The colour of a pixel of the last frame by name: "red", "green", "blue",
-- "black" or "white" within a few levels, else its values.
function T.colourAt(x, y)
    local r, g, b = T.readPixels(x, y, 1, 1):byte(1, 3)
    local function is(want, got)
        return (want == 0 and got < 30) or (want == 255 and got > 200)
    end
    for name, c in pairs({ red = { 255, 0, 0 }, green = { 0, 255, 0 }, blue = { 0, 0, 255 }, black = { 0, 0, 0 },
        white = { 255, 255, 255 } }) do
        if is(c[1], r) and is(c[2], g) and is(c[3], b) then
            return name
        end
    end
    return string.format("(%d,%d,%d)", r, g, b)
end

-- A PNG of width x height pixels of one colour (alpha 255 unless given);
-- returns the path.
function T.solidPng(path, width, height, r, g, b, a)
    T.ok(T.writePNG(path, width, height, r, g, b, a or 255), "image " .. path .. " written")
    return path
end

-- A new node at (x, y), (0, 0) by default, added to the parent.
function T.nodeAt(parent, x, y)
    local node = CCNode:create()
    node:setPosition(x or 0, y or 0)
    parent:addChild(node)
    return node
end

-- What the scripts' handler saw during the running case.
T.handlerErrors = {}
function T.defaultTraceback(msg)
    T.handlerErrors[#T.handlerErrors + 1] = tostring(msg)
    return msg
end

function T.run(path)
    local chunk, err = loadfile(path)
    local passed, failed = 0, 0
    if not chunk then
        io.write("[ FAILED ] loading ", path, ": ", tostring(err), "\n")
        failed = 1
    else
        local ok, loadErr = xpcall(chunk, debug.traceback)
        if not ok then
            io.write("[ FAILED ] running ", path, ": ", tostring(loadErr), "\n")
            failed = 1
        end
    end
    for _, case in ipairs(cases) do
        T.handlerErrors = {}
        __G__TRACKBACK__ = T.defaultTraceback
        local ok, caseErr = xpcall(case.fn, debug.traceback)
        if ok and #T.handlerErrors > 0 then
            ok, caseErr = false, "script error inside an engine call: " .. T.handlerErrors[1]
        end
        T.cleanup()
        if ok then
            passed = passed + 1
            io.write("[       OK ] ", case.name, "\n")
        else
            failed = failed + 1
            io.write("[  FAILED  ] ", case.name, "\n", tostring(caseErr), "\n")
        end
    end
    io.write(string.format("%d passed, %d failed\n", passed, failed))
    io.flush()
    T.summary = { passed = passed, failed = failed }
end

-- Argument sweeps: a binding must answer any argument list with a result or
-- a script error, never a crash. T.badArgs(n) gives argument lists of at
-- most n places: none, nil in each place, and in each place each value of
-- T.badValues (the other places nil).
T.badValues = { false, 0, -1, 2 ^ 31, 2 ^ 53, 1e308, -1e308, 0 / 0, "", string.rep("x", 65536), {},
    function() end }

function T.badArgs(n)
    local lists = { { n = 0 } }
    for place = 1, n do
        lists[#lists + 1] = { n = place }
        for _, v in ipairs(T.badValues) do
            local list = { n = place }
            list[place] = v
            lists[#lists + 1] = list
        end
    end
    return lists
end

-- Calls owner[name](self, ...) for each function name and each list of
-- T.badArgs(places); self is the owner itself unless given (a class table
-- for static functions, an object for methods; nil or a dead object tests
-- the self check). Returns how many calls ran and how many raised.
function T.sweep(owner, names, places, self)
    if self == nil then
        self = owner
    end
    local calls, raised = 0, 0
    for _, name in ipairs(names) do
        local fn = owner[name]
        T.ok(type(fn) == "function", "function " .. tostring(name))
        for _, args in ipairs(T.badArgs(places or 3)) do
            calls = calls + 1
            if not pcall(fn, self, unpack(args, 1, args.n)) then
                raised = raised + 1
            end
        end
    end
    return calls, raised
end

-- How many script functions the host holds under handler ids.
function T.handlerCount()
    local n = 0
    for _ in pairs(debug.getregistry()["toluafix_refid_function_mapping"]) do
        n = n + 1
    end
    return n
end

-- Whether the host still holds a function under the handler id.
function T.hasHandler(id)
    return debug.getregistry()["toluafix_refid_function_mapping"][id] ~= nil
end

-- The names of a class table's own functions, sorted, without the runtime's
-- events and entries ("__gc", ".call", ...) and without the names in skip.
function T.functionNames(class, skip)
    local names = {}
    for name, fn in pairs(class) do
        if type(fn) == "function" and not name:find("^[_.]") and not (skip and skip[name]) then
            names[#names + 1] = name
        end
    end
    table.sort(names)
    return names
end

-- Sweeps every function of a class table (T.functionNames) with an object of
-- the class and with the class table as self, then checks that every one of
-- them refuses a false self. Returns the names.
function T.sweepClass(class, object, places, skip)
    local names = T.functionNames(class, skip)
    T.sweep(class, names, places, object)
    T.sweep(class, names, places, class)
    local calls, raised = T.sweep(class, names, 1, false)
    T.eq(raised, calls, "calls with a false self that raised")
    return names
end

-- Checks that a registered class is global with its class table, its script
-- base ("" for none) and a collector or none; returns the class table.
function T.checkClass(name, base, collected)
    local registry = debug.getregistry()
    local class = rawget(_G, name)
    T.ok(type(class) == "table" and rawequal(class, registry[name]), name .. " has its class table")
    local parent = getmetatable(class)
    if base == "" then
        T.ok(rawequal(parent, registry.tolua_commonclass), name .. " has no script base")
    else
        T.ok(rawequal(parent, registry[base]), name .. " has the script base " .. base)
    end
    T.eq(rawget(class, ".collector") ~= nil, collected, name .. " collector")
    return class
end

-- A list of calls and a function recording each call's arguments in it.
function T.recorder()
    local calls = {}
    return calls, function(...)
        calls[#calls + 1] = T.pack(...)
    end
end

-- A new scene made the director's running one.
function T.runningScene()
    local scene = CCScene:create()
    T.runScene(scene)
    return scene
end

-- The folder of the calling script, ending in "/".
function T.scriptDir()
    return debug.getinfo(2, "S").source:sub(2):match("(.*/)") or "./"
end

-- Checks a point's coordinates.
function T.nearPoint(p, x, y, what, eps)
    T.near(p.x, x, eps or 1e-3, (what or "point") .. " x")
    T.near(p.y, y, eps or 1e-3, (what or "point") .. " y")
end

-- Runs fn with T.badValues extended by the given values (script values of
-- the wrong class, say), and puts the list back whatever fn does.
function T.withBadValues(extra, fn)
    local saved = T.badValues
    T.badValues = { unpack(saved) }
    for _, value in ipairs(extra) do
        T.badValues[#T.badValues + 1] = value
    end
    local ok, err = pcall(fn)
    T.badValues = saved
    if not ok then
        error(err, 0)
    end
end

-- Writes a mono 16-bit WAV of the given number of samples of a square wave
-- and returns its path.
function T.wav(path, samples)
    local function le(n, bytes)
        local out = {}
        for i = 1, bytes do
            out[i] = string.char(n % 256)
            n = math.floor(n / 256)
        end
        return table.concat(out)
    end
    local data = {}
    for i = 1, samples do
        data[i] = (math.floor(i / 25) % 2 == 0) and le(8000, 2) or le(65536 - 8000, 2)
    end
    data = table.concat(data)
    local header = "RIFF" .. le(36 + #data, 4) .. "WAVE" .. "fmt " .. le(16, 4) .. le(1, 2) .. le(1, 2) ..
        le(22050, 4) .. le(44100, 4) .. le(2, 2) .. le(16, 2) .. "data" .. le(#data, 4)
    T.ok(T.writefile(path, header .. data), "sound written")
    return path
end
