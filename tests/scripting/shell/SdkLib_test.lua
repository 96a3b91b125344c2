-- The store channel as scripts reach it through "SdkLib": the listeners,
-- the kit's codes and the platform, with the kit's callbacks played by the
-- test (testkit.shell.queue and deliver).

local T = testkit
local S = testkit.shell

-- No platform, no pending callbacks, nobody logged in, no script listeners
-- left over.
local function fresh()
    SdkPlatform:purgeSharedPlatform()
    S.queue("logOff")
    S.deliver()
    T.drain()
    collectgarbage("collect")
end

-- A platform with a recording listener of every kind; heard() takes what
-- they heard.
local function recordingPlatform()
    local heard = {}
    local function note(...)
        heard[#heard + 1] = table.concat({ ... }, " ")
    end
    local p = SdkPlatform:sharedPlatform()
    p:SetLoginListener(LuaSdkMsgListener:Create(function(msg) note("login", msg) end))
    p:SetLogoutListener(LuaSdkCallListener:Create(function() note("logout") end))
    p:SetCloseSdkViewListener(LuaSdkCodeListener:Create(function(code) note("close page", code) end))
    p:SetCloseWebViewListener(LuaSdkCodeListener:Create(function(code) note("close web", code) end))
    p:SetPayResultListener(LuaSdkCodeListener:Create(function(code) note("pay", code) end))
    p:SetUpdateListener(LuaSdkCallListener:Create(function() note("update") end))
    T.drain() -- only the platform holds them now
    local function take()
        local out = table.concat(heard, ", ")
        heard = {}
        return out
    end
    return p, take
end

test("script listeners call their functions with the result's values", function()
    local got = {}
    local function rec(...)
        got[#got + 1] = T.pack(...)
    end
    local call = LuaSdkCallListener:Create(rec)
    local code = LuaSdkCodeListener:Create(rec)
    local status = LuaSdkCodeStatusListener:Create(rec)
    local msg = LuaSdkMsgListener:Create(rec)
    local codeMsg = LuaSdkCodeMsgListener:Create(rec)
    T.eq(T.pack(call:OnCallResult()).n, 0)
    T.eq(T.pack(code:OnCallResult(3.9)).n, 0)
    T.eq(T.pack(status:OnCallResult(1, -2)).n, 0)
    local r = T.pack(msg:OnCallResult("登录"))
    T.eq(r.n, 1)
    T.eq(r[1], "登录", "the message comes back")
    r = T.pack(codeMsg:OnCallResult(88, "offline"))
    T.eq(r.n, 1)
    T.eq(r[1], "offline")
    T.eq(#got, 5)
    T.eq(got[1].n, 0)
    T.eq(got[2].n, 1)
    T.eq(got[2][1], 3)
    T.eq(got[3].n, 2)
    T.eq(got[3][1], 1)
    T.eq(got[3][2], -2)
    T.eq(got[4][1], "登录")
    T.eq(got[5].n, 2)
    T.eq(got[5][1], 88)
    T.eq(got[5][2], "offline")
    -- the interface's OnCallResult reaches the script version
    T.eq(rawget(LuaSdkMsgListener, "OnCallResult"), nil)
    T.eq(tolua.type(status), "LuaSdkCodeStatusListener")
end)

test("every listener made by Create dies with its frame unless kept; its function goes with it", function()
    fresh()
    local before = T.handlerCount()
    local listeners = {
        LuaSdkCallListener:Create(function() end),
        LuaSdkCodeListener:Create(function() end),
        LuaSdkCodeStatusListener:Create(function() end),
        LuaSdkMsgListener:Create(function() end),
        LuaSdkCodeMsgListener:Create(function() end),
    }
    T.eq(T.handlerCount(), before + 5)
    T.drain()
    T.eq(T.handlerCount(), before, "the functions were given back")
    local args = { {}, { 1 }, { 1, 2 }, { "m" }, { 1, "m" } }
    for i, l in ipairs(listeners) do
        T.raises(function() l:OnCallResult(unpack(args[i])) end, "invalid 'self' in function 'OnCallResult'")
    end
end)

test("Create takes a function only", function()
    local before = T.handlerCount()
    T.raises(function() LuaSdkMsgListener:Create("f") end,
        "error in function 'Create'.\n     argument #2 is 'string'; '[not function]' expected.")
    T.raises(function() LuaSdkCodeStatusListener:Create() end, "argument #2 is '[no object]'")
    T.raises(function() LuaSdkCallListener.Create(function() end) end,
        "argument #1 is 'function'; 'LuaSdkCallListener' expected.")
    T.eq(T.handlerCount(), before)
end)

test("the platform: one shared object, its names, the kit's settings", function()
    fresh()
    local p = SdkPlatform:sharedPlatform()
    T.ok(rawequal(p, SdkPlatform:sharedPlatform()), "the same userdata")
    T.eq(tolua.type(p), "SdkPlatform")
    T.eq(p:GetSdkName(), "pp")
    T.eq(p:GetSdkPrefix(), "pp")
    T.eq(p:SetAppId(12345, "0123456789abcdef0123456789abcdef"), "0123456789abcdef0123456789abcdef")
    T.eq(p:SetCloseRechargeAlertMessage("充值功能未开通"), "充值功能未开通")
    p:SetRechargeAmount(3.9)
    p:EnableDebug(true)
    p:EnableRelogin(true)
    p:EnableLongComet(true)
    p:EnableRecharge(false)
    local kit = S.store()
    T.eq(kit.appId, 12345)
    T.eq(kit.hasAppKey, true)
    T.eq(kit.alert, "充值功能未开通")
    T.eq(kit.amount, 3)
    T.eq(kit.debugLog, true)
    T.eq(kit.loginViewAfterLogout, true)
    T.eq(kit.longConnection, true)
    T.eq(kit.rechargeOpen, false)
    p:EnableDebug(nil)
    p:EnableRelogin(false)
    kit = S.store()
    T.eq(kit.debugLog, false, "nil is false")
    T.eq(kit.loginViewAfterLogout, false)
end)

test("the application key never reaches the log, debug logging or not", function()
    fresh()
    local p = SdkPlatform:sharedPlatform()
    for _, debug in ipairs({ true, false }) do
        p:EnableDebug(debug)
        local lines, ok, err = S.log(function()
            p:SetAppId(7, "SECRET-KEY-0123")
            p:Login()
            p:Pay(1, "bill", "title", "role", 2)
        end)
        T.ok(ok, tostring(err))
        T.ok(not lines:find("SECRET-KEY-0123", 1, true), "the key in the log: " .. lines)
        if debug then
            -- this build logs debug lines: the kit's chatter shows, without the key
            T.ok(lines:find("application id 7", 1, true), "the kit logged: " .. lines)
        else
            T.eq(lines, "", "nothing logged without the kit's debug logging")
        end
    end
    p:EnableDebug(false)
end)

test("login, pages, payment and update reach the scripts' listeners", function()
    fresh()
    local p, heard = recordingPlatform()
    T.eq(p:IsLogined(), false)
    p:Login()
    S.deliver()
    T.eq(heard(), "login local-player", "the login page closing after a login is not passed on")
    T.eq(p:IsLogined(), true)
    local r = T.pack(p:Pay(600, "bill-1", "gems", "role-9", 3))
    T.eq(r.n, 3)
    T.eq(r[1], "bill-1")
    T.eq(r[2], "gems")
    T.eq(r[3], "role-9")
    S.deliver()
    T.eq(heard(), "pay 0")
    T.eq(S.store().logined, false, "a payment result clears the login mark")
    p:EnterCenter()
    p:GetUserInfoSecurity()
    S.deliver()
    T.eq(heard(), "close page 3, close page 3")
    S.queue("payResult", SdkStatusCode.PPPayResultCodeUserOffLine)
    S.queue("closeWebView", SdkStatusCode.PPWebViewCodeRecharge)
    S.queue("logOff")
    p:CheckGameUpdate()
    S.deliver()
    T.eq(heard(), "pay 88, close web 1, logout, update")
    T.eq(p:IsLogined(), false)
    -- Logout asks for the login view, as Login does
    p:Logout()
    S.deliver()
    T.eq(heard(), "login local-player")
    T.eq(p:IsLogined(), true)
end)

test("the platform keeps its listeners; nil lets one go with its function", function()
    fresh()
    local before = T.handlerCount()
    local p, heard = recordingPlatform()
    T.eq(T.handlerCount(), before + 6)
    collectgarbage("collect")
    S.queue("updatePass")
    S.deliver()
    T.eq(heard(), "update", "alive while the platform holds it")
    -- the same listener set again stays
    local l = LuaSdkCallListener:Create(function() end)
    p:SetUpdateListener(l)
    p:SetUpdateListener(l)
    T.drain()
    l:OnCallResult()
    p:SetUpdateListener(nil)
    T.raises(function() l:OnCallResult() end, "invalid 'self' in function 'OnCallResult'")
    T.eq(T.handlerCount(), before + 5, "the replaced and the dropped listeners' functions are gone")
    S.queue("updatePass")
    S.deliver()
    T.eq(heard(), "")
    SdkPlatform:purgeSharedPlatform()
    T.eq(T.handlerCount(), before, "purging lets go of the rest")
end)

test("a listener of the wrong kind is refused", function()
    fresh()
    local p = SdkPlatform:sharedPlatform()
    T.raises(function() p:SetLoginListener(LuaSdkCallListener:Create(function() end)) end,
        "error in function 'SetLoginListener'.\n     argument #2 is 'LuaSdkCallListener'; 'SdkMsgListener' expected.")
    T.raises(function() p:SetPayResultListener(LuaSdkCodeStatusListener:Create(function() end)) end,
        "'SdkCodeListener' expected.")
    T.raises(function() p:SetUpdateListener(p) end, "argument #2 is 'SdkPlatform'; 'SdkCallListener' expected.")
end)

test("a platform a script makes and drops leaves the shared one listening", function()
    fresh()
    local p, heard = recordingPlatform()
    T.eq(S.store().listening, 1)
    -- collected with its script value
    local mine = SdkPlatform:new_local()
    T.eq(S.store().listening, 2)
    T.ok(not rawequal(mine, p), "another object")
    mine = nil
    collectgarbage("collect")
    T.eq(S.store().listening, 1)
    T.eq(S.store().delegate, true, "the kit's delegate stays")
    S.queue("login", 0, "after-collect")
    S.deliver()
    T.eq(heard(), "login after-collect")
    -- made by calling the class, and by new and deleted
    local called = SdkPlatform()
    local made = SdkPlatform:new()
    T.eq(S.store().listening, 3)
    made:delete()
    T.raises(function() made:GetSdkName() end, "invalid 'self' in function 'GetSdkName'")
    T.raises(function() made:delete() end, "invalid 'self' in function 'delete'")
    called:delete()
    called = nil
    collectgarbage("collect") -- its collector finds it gone already
    T.eq(S.store().listening, 1)
    S.queue("logOff")
    S.deliver()
    T.eq(heard(), "logout")
    T.eq(S.store().delegate, true)
end)

test("the kit's delegate lives while any platform does", function()
    fresh()
    T.eq(S.store().delegate, false)
    local mine = SdkPlatform:new_local()
    T.eq(S.store().delegate, true, "a script's own platform listens")
    local shared = SdkPlatform:sharedPlatform()
    mine = nil
    collectgarbage("collect")
    T.eq(S.store().delegate, true)
    -- purged from a script: the shared platform is gone and its value empty
    SdkPlatform:purgeSharedPlatform()
    T.eq(S.store().sharedPlatform, false)
    T.eq(S.store().delegate, false)
    T.eq(S.store().listening, 0)
    T.raises(function() shared:Login() end, "invalid 'self' in function 'Login'")
    -- the shared platform's reference is not the script's to delete
    shared = SdkPlatform:sharedPlatform()
    T.raises(function() shared:delete() end,
        "release of a reference the script does not hold in function 'delete'")
    T.eq(S.store().sharedPlatform, true)
    T.eq(S.store().delegate, true)
    T.ok(rawequal(SdkPlatform:sharedPlatform(), shared), "the same shared platform")
    T.eq(shared:GetSdkName(), "pp")
end)

test("a listener may purge the platform from inside its call", function()
    fresh()
    local p = SdkPlatform:sharedPlatform()
    local heard = 0
    p:SetLoginListener(LuaSdkMsgListener:Create(function()
        heard = heard + 1
        SdkPlatform:purgeSharedPlatform()
    end))
    T.drain()
    S.queue("login", 0, "x")
    S.queue("closePage", 1)
    S.deliver()
    T.eq(heard, 1)
    T.eq(S.store().delegate, false)
end)

test("a listener let go inside its own call finishes the call", function()
    fresh()
    local p = SdkPlatform:sharedPlatform()
    local calls = 0
    local logout = LuaSdkCallListener:Create(function()
        calls = calls + 1
        p:SetLogoutListener(nil) -- its last holder
    end)
    p:SetLogoutListener(logout)
    T.drain()
    logout:OnCallResult()
    T.eq(calls, 1)
    T.raises(function() logout:OnCallResult() end, "invalid 'self' in function 'OnCallResult'")
end)
