local T = testkit

-- Scripts see and set their own hooks only, exactly as under plain Lua 5.1;
-- and no thread has any hook but the scripts' own until a stop cuts them
-- (a stop alone lets them run on).

local function answer(...)
    local parts = { tostring(select("#", ...)) }
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        parts[#parts + 1] = type(v) == "function" and "fn" or tostring(v)
    end
    return table.concat(parts, " ")
end

-- Each step and what debug.gethook answered (the answers of the stock
-- lua5.1 interpreter below), the hook function's identity and its events.
local function hookAnswers()
    local got = {}
    local function note(what, ...)
        got[#got + 1] = what .. ": " .. answer(...)
    end
    local f = function() end
    note("none", debug.gethook())
    debug.sethook(f, "crl", 5)
    note("set", debug.gethook())
    note("same function", debug.gethook() == f)
    local h, m, c = debug.gethook()
    debug.sethook(function() end, "l")
    debug.sethook(h, m, c)
    note("restored", debug.gethook())
    note("restored function", debug.gethook() == f)
    debug.sethook()
    note("cleared", debug.gethook())
    -- a profiler's save, set and restore with no hook before
    h, m, c = debug.gethook()
    debug.sethook(f, "c", 3)
    debug.sethook(h, m, c)
    note("restored none", debug.gethook())
    debug.sethook(nil)
    note("nil", debug.gethook())
    debug.sethook(f, "", 0)
    note("empty mask", debug.gethook())
    debug.sethook(f, "", -3)
    note("negative count", debug.gethook())
    debug.sethook(f, "l", -3)
    note("line, negative count", debug.gethook())
    debug.sethook(f, "x", 0)
    note("unknown letter", debug.gethook())
    debug.sethook(f, "", 7)
    note("count", debug.gethook())
    debug.sethook()

    local co = coroutine.create(function()
        note("in co", debug.gethook())
        debug.sethook(f, "r")
        note("in co, set", debug.gethook())
        coroutine.yield()
        debug.sethook()
        note("in co, cleared", debug.gethook())
    end)
    note("co before", debug.gethook(co))
    coroutine.resume(co)
    note("co from outside", debug.gethook(co))
    note("main beside co", debug.gethook())
    coroutine.resume(co)
    note("co ended", debug.gethook(co))

    debug.sethook(f, "l", 0)
    local inherited = coroutine.create(function() end)
    debug.sethook()
    note("inherited", debug.gethook(inherited))
    debug.sethook(inherited, f, "c", 3)
    note("set from outside", debug.gethook(inherited))
    note("main unchanged", debug.gethook())
    debug.sethook(inherited)
    note("cleared from outside", debug.gethook(inherited))

    note("no mask", pcall(debug.sethook, f))
    note("not a function", pcall(debug.sethook, 1, "l"))
    note("count not a number", pcall(debug.sethook, f, "l", "x"))
    note("not a thread", debug.gethook(1))

    local events = {}
    local base = debug.getinfo(1, "l").currentline
    debug.sethook(function(e, l) events[#events + 1] = e .. ":" .. (l - base) end, "l")
    local x = 1
    x = x + 1
    debug.sethook()
    note("line events", table.concat(events, " "))
    events = {}
    debug.sethook(function(e, l) events[#events + 1] = e .. ":" .. tostring(l) end, "cr")
    string.len("x")
    debug.sethook()
    note("call events", table.concat(events, " "))
    local n = 0
    debug.sethook(function() n = n + 1 end, "", 100)
    for _ = 1, 10000 do
    end
    debug.sethook()
    note("count events", n)
    -- the hooked function two levels up, as profilers read it
    local where
    debug.sethook(function() where = where or debug.getinfo(2, "S").what end, "", 1)
    x = x + 1
    debug.sethook()
    note("hooked function", where)
    return got
end

-- what the stock lua5.1 interpreter answers, line for line
local STOCK = {
    "none: 3 nil  0",
    "set: 3 fn crl 5",
    "same function: 1 true",
    "restored: 3 fn crl 5",
    "restored function: 1 true",
    "cleared: 3 nil  0",
    "restored none: 3 nil  0",
    "nil: 3 nil  0",
    "empty mask: 3 fn  0",
    "negative count: 3 fn  -3",
    "line, negative count: 3 fn l -3",
    "unknown letter: 3 fn  0",
    "count: 3 fn  7",
    "co before: 3 nil  0",
    "in co: 3 nil  0",
    "in co, set: 3 fn r 0",
    "co from outside: 3 fn r 0",
    "main beside co: 3 nil  0",
    "in co, cleared: 3 nil  0",
    "co ended: 3 nil  0",
    "inherited: 3 nil l 0",
    "set from outside: 3 fn c 3",
    "main unchanged: 3 nil  0",
    "cleared from outside: 3 nil  0",
    "no mask: 2 false bad argument #2 to '?' (string expected, got no value)",
    "not a function: 2 false bad argument #1 to '?' (function expected, got number)",
    "count not a number: 2 false bad argument #3 to '?' (number expected, got string)",
    "not a thread: 3 nil  0",
    "line events: 1 line:2 line:3 line:4",
    "call events: 1 return:nil call:nil return:nil call:nil",
    "count events: 1 104",
    "hooked function: 1 Lua",
}

local function checkAnswers(what)
    local got = hookAnswers()
    for i = 1, math.max(#got, #STOCK) do
        T.eq(got[i], STOCK[i], what .. ", answer " .. i)
    end
end

test("no thread has a hook while no stop is asked and no script set one", function()
    T.eq(T.installedHook(), false, "this thread")
    local co = coroutine.create(function()
        coroutine.yield(T.installedHook())
        debug.sethook(function() end, "l")
        debug.sethook()
        return T.installedHook()
    end)
    T.eq(select(2, coroutine.resume(co)), false, "a coroutine")
    T.eq(select(2, coroutine.resume(co)), false, "a coroutine that set and cleared its own")
    T.eq(T.installedHook(co), false, "seen from outside")
    local wrapped = coroutine.wrap(function() return T.installedHook() end)
    T.eq(wrapped(), false, "a wrapped coroutine")
    T.eq(T.installedHook(), false, "this thread after them")
    debug.sethook(function() end, "", 50)
    T.eq(T.installedHook(), true, "a script's own hook is a hook")
    debug.sethook()
    T.eq(T.installedHook(), false, "and cleared goes")
end)

test("debug.gethook and debug.sethook answer as plain Lua", function()
    checkAnswers("no stop")
end)

test("a stop leaves the scripts and their hooks as they are until it cuts", function()
    T.requestStop()
    local ok, err = pcall(function()
        T.eq(T.installedHook(), false, "no hook of the stop's")
        checkAnswers("after a stop")
        local co = coroutine.create(function()
            debug.sethook(function() end, "", 1000)
            coroutine.yield(T.installedHook())
            debug.sethook()
            return T.installedHook()
        end)
        T.eq(select(2, coroutine.resume(co)), true, "a coroutine with its own hook")
        T.eq(select(2, coroutine.resume(co)), false, "after clearing it")
        local n = 0
        for i = 1, 100000 do n = n + i end
        T.eq(n, 5000050000, "a loop runs to its end")
    end)
    T.forgetStop()
    assert(ok, err)
end)
