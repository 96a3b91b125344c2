-- The application identifier as scripts reach it through "GameBaseLib".

local T = testkit

test("GetAppId gives the last id set; SetAppId gives its text back", function()
    local r = T.pack(AppDelegate:SetAppId("pp"))
    T.eq(r.n, 1)
    T.eq(r[1], "pp")
    T.eq(AppDelegate:GetAppId(), "pp")
    AppDelegate:SetAppId("x")
    AppDelegate:SetAppId(42)
    T.eq(AppDelegate:GetAppId(), "42", "a number is set as its text")
end)

test("asking before an id is set is a script error the game can catch", function()
    AppDelegate:SetAppId("")
    T.raises(function() AppDelegate:GetAppId() end,
        "ASSERT FAILED ON LUA EXECUTE: Game Init Must Call AppDelegate::SetAppId")
    -- the same through nil, which sets the empty text
    AppDelegate:SetAppId("pp")
    AppDelegate:SetAppId(nil)
    local lines = testkit.shell.log(function()
        T.raises(function() AppDelegate:GetAppId() end, "Game Init Must Call AppDelegate::SetAppId")
    end)
    T.eq(lines, "", "nothing logged: the script got it")
    -- inside a coroutine it is that coroutine's error
    local co = coroutine.create(function() return AppDelegate:GetAppId() end)
    local ok, err = coroutine.resume(co)
    T.eq(ok, false)
    T.eq(err, "ASSERT FAILED ON LUA EXECUTE: Game Init Must Call AppDelegate::SetAppId")
    T.eq(coroutine.status(co), "dead")
    -- and the game goes on
    AppDelegate:SetAppId("pp")
    T.eq(AppDelegate:GetAppId(), "pp")
end)

test("wrong calls are script errors", function()
    T.raises(function() AppDelegate:SetAppId({}) end,
        "error in function 'SetAppId'.\n     argument #2 is 'table'; 'string' expected.")
    T.raises(function() AppDelegate:GetAppId(1) end, "argument #2 is 'number'; '[no object]' expected.")
    T.raises(function() AppDelegate.SetAppId("pp") end, "argument #1 is 'string'; 'AppDelegate' expected.")
end)
