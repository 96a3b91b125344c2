-- The device services as scripts reach them through "SystemLib".

local T = testkit
local S = testkit.shell

local function only(list, what)
    T.eq(#list, 1, what or "one notification")
    return list[1]
end

test("device and application facts are texts", function()
    T.eq(MGSystem:GetPlatform(), "ios")
    for _, name in ipairs({ "GetAppVersion", "GetAppName", "GetAppIdentify", "GetDeviceType", "GetIDFA",
        "GetDeviceSoftwareVersion" }) do
        local value = T.pack(MGSystem[name](MGSystem))
        T.eq(value.n, 1, name .. " results")
        T.eq(type(value[1]), "string", name)
    end
    T.ok(MGSystem:GetDeviceSoftwareVersion() ~= "", "a system version")
    local fast = MGSystem:IsFastNetConnection()
    T.eq(type(fast), "boolean")
    T.eq(MGSystem:GetNetType(), fast and "wifi" or "none")
    local mac = MGSystem:GetMacAddress()
    T.ok(mac == "" or mac:match("^%x%x:%x%x:%x%x:%x%x:%x%x:%x%x$") and mac == mac:upper(), "MAC " .. mac)
    local id = MGSystem:GetDeviceID()
    T.ok(id:match("^" .. string.rep("[0-9a-f]", 32) .. "$"), "device id " .. id)
    T.eq(MGSystem:GetDeviceID(), id, "the same every time")
end)

test("DownloadAndInstallApp gives its texts back and does nothing else", function()
    local r = T.pack(MGSystem:DownloadAndInstallApp("http://example/app"))
    T.eq(r.n, 1)
    T.eq(r[1], "http://example/app")
    r = T.pack(MGSystem:DownloadAndInstallApp("a", 12))
    T.eq(r.n, 2)
    T.eq(r[1], "a")
    T.eq(r[2], "12", "a number passes as its text")
    T.eq(#S.notifications(), 0)
end)

test("AddNotification: five arguments schedule one that cancels itself on arrival", function()
    MGSystem:CleanNotification()
    local r = T.pack(MGSystem:AddNotification(7, "t1", "t2", "come back", 1500))
    T.eq(r.n, 3, "the three texts come back")
    T.eq(r[1], "t1")
    T.eq(r[2], "t2")
    T.eq(r[3], "come back")
    local n = only(S.notifications())
    T.eq(n.nid, 7)
    T.eq(n.autoCancel, true)
    T.near(n.delay, 1500, 1e-3, "fires 1.5 s later")
    T.eq(n.repeatInterval, 0)
    T.eq(n.alertBody, "come back")
    T.eq(n.alertAction, "come back")
    T.eq(n.soundName, "")
end)

test("AddNotification: the longer forms add the repeat unit, auto-cancel, text 3 and the sound", function()
    MGSystem:CleanNotification()
    -- seven arguments: overload 01, auto-cancel given
    local r = T.pack(MGSystem:AddNotification(1, "a", "b", "weekly", 0, "week", false))
    T.eq(r.n, 4)
    T.eq(r[4], "week")
    local n = only(S.notifications())
    T.eq(n.repeatInterval, 256)
    T.eq(n.autoCancel, false)
    -- six: overload 01 with auto-cancel left out
    MGSystem:AddNotification(1, "a", "b", "daily", 0, "day")
    n = only(S.notifications(), "the same id replaces")
    T.eq(n.repeatInterval, 16)
    T.eq(n.autoCancel, true)
    T.eq(n.alertBody, "daily")
    -- eight: text 3 too; the unit is compared exactly
    r = T.pack(MGSystem:AddNotification(2, "a", "b", "c", 0, "Week", true, "t3"))
    T.eq(r.n, 5)
    T.eq(r[5], "t3")
    -- nine: a sound of its own
    r = T.pack(MGSystem:AddNotification(3, "a", "b", "c", 2000, "hour", false, "t3", "bell.caf"))
    T.eq(r.n, 6)
    T.eq(r[6], "bell.caf")
    local list = S.notifications()
    T.eq(#list, 3)
    T.eq(list[2].nid, 2)
    T.eq(list[2].repeatInterval, 0, "\"Week\" does not repeat")
    T.eq(list[3].repeatInterval, 32)
    T.eq(list[3].soundName, "bell.caf")
    T.near(list[3].delay, 2000, 1e-3)
end)

test("AddNotification converts as the conventions say", function()
    MGSystem:CleanNotification()
    -- nil texts are empty, numbers truncate and saturate, numeric texts pass
    local r = T.pack(MGSystem:AddNotification("4.9", nil, 5, nil, 1e12))
    T.eq(r[1], "")
    T.eq(r[2], "5")
    T.eq(r[3], "")
    local n = only(S.notifications())
    T.eq(n.nid, 4)
    T.near(n.delay, 2147483647, 1e-3, "the delay held at the largest int")
    -- an explicit nil for auto-cancel reads false (only a missing one defaults)
    MGSystem:AddNotification(4, "", "", "x", 0, "", nil)
    T.eq(only(S.notifications()).autoCancel, false)
end)

test("AddNotification reports a mismatch against its first form", function()
    T.raises(function() MGSystem:AddNotification(1, "a", "b", "c", 0, "day", true, "t3", "s", "extra") end,
        "error in function 'AddNotification'.\n     argument #7 is 'string'; '[no object]' expected.")
    T.raises(function() MGSystem:AddNotification(1, "a", "b", "c") end,
        "argument #6 is '[no object]'; 'number' expected.")
    T.raises(function() MGSystem:AddNotification(nil, "a", "b", "c", 0) end,
        "argument #2 is 'nil'; 'number' expected.")
    T.raises(function() MGSystem:AddNotification(1, "a", "b", "c", 0, "day", 1) end,
        "argument #7 is 'string'; '[no object]' expected.")
    T.raises(function() MGSystem.AddNotification(1, "a", "b", "c", 0) end,
        "argument #1 is 'number'; 'MGSystem' expected.")
end)

test("DelNotification cancels that id only; CleanNotification all", function()
    MGSystem:CleanNotification()
    MGSystem:AddNotification(1, "", "", "one", 1000)
    MGSystem:AddNotification(2, "", "", "two", 1000)
    MGSystem:AddNotification(3, "", "", "three", 1000)
    T.eq(T.pack(MGSystem:DelNotification(2)).n, 0)
    MGSystem:DelNotification(99)
    local list = S.notifications()
    T.eq(#list, 2)
    T.eq(list[1].nid, 1)
    T.eq(list[2].nid, 3)
    T.eq(T.pack(MGSystem:CleanNotification()).n, 0)
    T.eq(#S.notifications(), 0)
end)
