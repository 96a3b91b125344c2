-- Every function of the shell's libraries answers bad argument lists (nil
-- and wrong values in every place) with a result or a script error, called
-- on its class table, on a live object, on a dead one and on false.

local T = testkit
local S = testkit.shell

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local libraries = dofile(here .. "ShellRegistry.lua")

-- "new" makes an object nobody owns: it is swept with a bad self only.
local ownerless = { new = true }

local function functionsOf(c, skip)
    local names = {}
    for _, name in ipairs(c.functions) do
        if not (skip and skip[name]) then
            names[#names + 1] = name
        end
    end
    return names
end

-- A live object of the class and a dead one, where scripts can have them.
local makers = {
    SdkPlatform = function() return SdkPlatform:new_local() end,
    LuaSdkCallListener = function() return LuaSdkCallListener:Create(function() end) end,
    LuaSdkCodeListener = function() return LuaSdkCodeListener:Create(function() end) end,
    LuaSdkCodeStatusListener = function() return LuaSdkCodeStatusListener:Create(function() end) end,
    LuaSdkMsgListener = function() return LuaSdkMsgListener:Create(function() end) end,
    LuaSdkCodeMsgListener = function() return LuaSdkCodeMsgListener:Create(function() end) end,
    LuaMGDataEyeConfigUpdateListener = function() return LuaMGDataEyeConfigUpdateListener:Create(function() end) end,
}
makers.SdkCallListener = makers.LuaSdkCallListener
makers.SdkCodeListener = makers.LuaSdkCodeListener
makers.SdkCodeStatusListener = makers.LuaSdkCodeStatusListener
makers.SdkMsgListener = makers.LuaSdkMsgListener
makers.SdkCodeMsgListener = makers.LuaSdkCodeMsgListener
makers.MGDataEyeConfigUpdateListener = makers.LuaMGDataEyeConfigUpdateListener

local function dead(make)
    local object = make()
    if tolua.type(object) == "SdkPlatform" then
        object:delete()
    else
        T.drain()
    end
    return object
end

-- the longest argument list of any function is AddNotification's nine
local PLACES = 10

test("bad argument lists give script errors, never a crash", function()
    AppDelegate:SetAppId("pp")
    local total, raised = 0, 0
    for _, lib in ipairs(libraries) do
        for _, c in ipairs(lib.classes) do
            local class = _G[c[1]]
            local selves = { class, false, CCObject }
            local make = makers[c[1]]
            if make then
                selves[#selves + 1] = make()
                selves[#selves + 1] = dead(make)
            end
            for _, self in ipairs(selves) do
                local names = functionsOf(c, self == class and ownerless or nil)
                local calls, errors = T.sweep(class, names, PLACES, self)
                total, raised = total + calls, raised + errors
                if self == false or self == CCObject then
                    T.eq(errors, calls, c[1] .. " refuses a wrong self")
                end
            end
            T.drain()
            collectgarbage("collect")
        end
    end
    T.ok(raised > 0 and raised < total, string.format("%d of %d calls raised", raised, total))
end)

test("the libraries still work after the sweep", function()
    SdkPlatform:purgeSharedPlatform()
    S.queue("logOff")
    S.deliver()
    T.drain()
    collectgarbage("collect")
    T.eq(S.store().listening, 0, "every platform the sweep made is gone")
    local p = SdkPlatform:sharedPlatform()
    local heard
    p:SetPayResultListener(LuaSdkCodeListener:Create(function(code) heard = code end))
    T.drain()
    p:Pay(1, "b", "t", "r", 1)
    S.deliver()
    T.ok(heard ~= nil, "a payment result arrives")
    MGSystem:CleanNotification()
    MGSystem:AddNotification(1, "", "", "x", 10)
    T.eq(#S.notifications(), 1)
    AppDelegate:SetAppId("pp")
    T.eq(AppDelegate:GetAppId(), "pp")
    T.eq(MGDataEye:getParameterInt("k", 1), 0)
end)
