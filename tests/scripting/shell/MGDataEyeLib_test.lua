-- The analytics facade as scripts reach it through "MGDataEyeLib".

local T = testkit
local S = testkit.shell

-- Calls MGDataEye[name] with the arguments and checks exactly the results.
local function results(name, args, expected)
    local r = T.pack(MGDataEye[name](MGDataEye, unpack(args, 1, args.n or #args)))
    T.eq(r.n, #expected, name .. " result count")
    for i = 1, #expected do
        T.eq(r[i], expected[i], name .. " result " .. i)
    end
end

test("the ids are those given at start, empty before", function()
    T.eq(MGDataEye:getAppId(), "")
    T.eq(MGDataEye:getChannelId(), "")
    S.startDataEye("0123456789ABCDEF0123456789ABCDEF", "P10365")
    T.eq(MGDataEye:getAppId(), "0123456789ABCDEF0123456789ABCDEF")
    T.eq(MGDataEye:getChannelId(), "P10365")
end)

test("reports are accepted and give their texts back", function()
    local dict = CCDictionary:create()
    local cases = {
        { "login", { "player" }, { "player" } },
        { "setAccountType", { 1 }, {} },
        { "setAge", { 30 }, {} },
        { "setGender", { 2 }, {} },
        { "setLevel", { 9 }, {} },
        { "setGameServer", { "s1" }, { "s1" } },
        { "logout", {}, {} },
        { "onCharge", { "o", "iap", 6.5, "CNY", "pp" }, { "o", "iap", "CNY", "pp" } },
        { "onChargeSuccess", { "o" }, { "o" } },
        { "onChargeOnlySuccess", { 6.5, "CNY", "pp" }, { "CNY", "pp" } },
        { "getItem", { "i", "t", 2, "r" }, { "i", "t", "r" } },
        { "buyItem", { "i", "t", 2, 10, "gold" }, { "i", "t", "gold" } },
        { "consumeItem", { "i", "t", 2, "r" }, { "i", "t", "r" } },
        { "beginTask", { "task", 1 }, { "task" } },
        { "completeTask", { "task" }, { "task" } },
        { "failTask", { "task", "why" }, { "task", "why" } },
        { "setCoinNum", { 100 }, {} },
        { "lostCoin", { "r", 5, 95 }, { "r" } },
        { "gainCoin", { "r", 5, 100 }, { "r" } },
        { "addMonitor", { "m", true, 60 }, { "m" } },
        { "onEvent", { "e" }, { "e" } },
        { "onEventCount", { "e" }, { "e" } },
        { "onEvent", { "e", "label" }, { "e", "label" } },
        { "onEvent", { "e", dict }, { "e" } },
        { "onEvent", { "e", nil, n = 2 }, { "e" } },
        { "onEventDuration", { "e", 5 }, { "e" } },
        { "onEventDuration", { "e", "label", 5 }, { "e", "label" } },
        { "onEventDuration", { "e", dict, 5 }, { "e" } },
        { "onEventBegin", { "e" }, { "e" } },
        { "onEventBegin", { "e", dict }, { "e" } },
        { "onEventBegin", { "e", dict, "flag" }, { "e", "flag" } },
        { "onEventEnd", { "e" }, { "e" } },
        { "onEventEnd", { "e", "flag" }, { "e", "flag" } },
    }
    for _, c in ipairs(cases) do
        results(c[1], c[2], c[3])
    end
end)

test("online parameters read as empty values, the key (and a text default) coming back", function()
    results("getParameterInt", { "k", 5 }, { 0, "k" })
    results("getParameterLong", { "k", 2 ^ 40 }, { 0, "k" })
    results("getParameterBool", { "k", true }, { false, "k" })
    results("getParameterString", { "k", "fallback" }, { "", "k", "fallback" })
end)

test("overloads: the last matching runs, a mismatch is reported against the first", function()
    -- a numeric text is a number for the duration, not a label
    results("onEventDuration", { "e", "12" }, { "e" })
    T.raises(function() MGDataEye:onEvent("e", 1, 2) end,
        "error in function 'onEvent'.\n     argument #3 is 'number'; '[no object]' expected.")
    T.raises(function() MGDataEye:onEventBegin() end, "argument #2 is '[no object]'; 'string' expected.")
    T.raises(function() MGDataEye:onEvent("e", CCArray:create()) end, "error in function 'onEvent'.")
    T.raises(function() MGDataEye:getParameterBool("k", 1) end,
        "argument #3 is 'number'; 'boolean' expected.")
end)

test("the update listener calls its function, dies with its frame and gives the function back", function()
    local before = T.handlerCount()
    local calls = 0
    local listener = LuaMGDataEyeConfigUpdateListener:Create(function(...)
        calls = calls + 1
        T.eq(select("#", ...), 0, "no arguments")
    end)
    T.eq(tolua.type(listener), "LuaMGDataEyeConfigUpdateListener")
    T.eq(T.handlerCount(), before + 1)
    T.eq(T.pack(listener:OnUpdateSuccess()).n, 0)
    T.eq(calls, 1)
    -- handing it over is accepted; nothing on this platform keeps it
    MGDataEye:updateParameter(listener)
    MGDataEye:updateParameter(nil)
    T.drain()
    T.raises(function() listener:OnUpdateSuccess() end, "invalid 'self' in function 'OnUpdateSuccess'")
    T.eq(T.handlerCount(), before, "its handler was given back")
    T.eq(calls, 1)
end)

test("Create takes a function only", function()
    local before = T.handlerCount()
    T.raises(function() LuaMGDataEyeConfigUpdateListener:Create(1) end,
        "error in function 'Create'.\n     argument #2 is 'number'; '[not function]' expected.")
    T.raises(function() LuaMGDataEyeConfigUpdateListener:Create(nil) end, "'value' expected")
    T.raises(function() LuaMGDataEyeConfigUpdateListener:Create(function() end, 2) end, "'[no object]' expected")
    T.eq(T.handlerCount(), before, "no handler filed by a failed call")
end)
