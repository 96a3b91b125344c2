local T = testkit

-- An engine assertion turned into a script error is raised on the script
-- thread whose call led to it: in a coroutine, the coroutine fails with the
-- message and the caller's own call goes on untouched.

local ASSERTED = "ASSERT FAILED ON LUA EXECUTE: "

test("an assertion in a coroutine fails the coroutine with its message", function()
    local before = T.guardsDestroyed()
    local lines = T.logged(function()
        local co = coroutine.create(function(x)
            local y = coroutine.yield(x + 1)
            T.nativeAssert("in a coroutine " .. y)
            error("not reached")
        end)
        local ok, value = coroutine.resume(co, 1)
        T.eq(ok, true, "first resume")
        T.eq(value, 2, "yielded")
        local resumed = T.pack(coroutine.resume(co, "after a yield"))
        T.eq(resumed.n, 2, "false and the message")
        T.eq(resumed[1], false, "the coroutine failed")
        T.eq(resumed[2], ASSERTED .. "in a coroutine after a yield", "its error")
        T.eq(coroutine.status(co), "dead", "it ended")
    end)
    T.eq(#lines, 0, "nothing logged: " .. table.concat(lines, " | "))
    T.eq(T.guardsDestroyed(), before + 1, "the native frame was unwound")
end)

test("a pcall around a coroutine that failed on an assertion succeeds", function()
    local outcome = T.pack(pcall(function()
        local ok, err = coroutine.resume(coroutine.create(function() T.nativeAssert("caught") end))
        return ok, err, "went on"
    end))
    T.eq(outcome[1], true, "the pcall")
    T.eq(outcome[2], false, "the resume")
    T.eq(outcome[3], ASSERTED .. "caught", "the resume's error")
    T.eq(outcome[4], "went on", "the function ran to its end")
end)

test("an assertion in a wrapped coroutine propagates to its caller with the place", function()
    local f = coroutine.wrap(function() T.nativeAssert("wrapped") end)
    local ok, err = pcall(f)
    T.eq(ok, false, "failed")
    T.ok(type(err) == "string" and err:find(ASSERTED .. "wrapped", 1, true), tostring(err))
    -- the wrapper still behaves as Lua's own
    local counter = coroutine.wrap(function() for i = 1, 2 do coroutine.yield(i) end end)
    T.eq(counter(), 1, "first")
    T.eq(counter(), 2, "second")
    counter()
    T.raises(counter, "cannot resume dead coroutine")
    T.raises(function() coroutine.wrap(print) end, "Lua function expected")
    T.raises(function() coroutine.resume(1) end, "coroutine expected")
    local me
    me = coroutine.create(function() return coroutine.resume(me) end)
    T.eq(select(3, coroutine.resume(me)), "cannot resume running coroutine", "itself")
end)

test("a handler run from a coroutine's engine call raises on the main thread, the coroutine's own on it", function()
    -- the item's exit handler runs on the main thread while the coroutine
    -- waits in its engine call; its assertion (a toggle changing children it
    -- walks) stays in the handler, and one made by the coroutine's own
    -- engine call fails the coroutine
    local scene = T.runningScene()
    local a, b = CCMenuItem:create(), CCMenuItem:create()
    local toggle = CCMenuItemToggle:create(a)
    toggle:addSubItem(b)
    scene:addChild(toggle)
    local inHandler, inCoroutine
    a:registerScriptHandler(function(event)
        if event == "exit" then
            inHandler = T.pack(pcall(function() toggle:setSelectedIndex(1) end))
            local co = coroutine.create(function() toggle:setSelectedIndex(1) end)
            inCoroutine = T.pack(coroutine.resume(co))
        end
    end)
    local lines = T.logged(function()
        local co = coroutine.create(function()
            toggle:removeFromParentAndCleanup(true)
            return "done"
        end)
        local ok, result = coroutine.resume(co)
        T.eq(ok, true, "the coroutine removing the toggle")
        T.eq(result, "done", "ran to its end")
    end)
    T.eq(#lines, 0, "nothing logged: " .. table.concat(lines, " | "))
    local refusal = ASSERTED .. "CCNode::removeChild while the node walks its children"
    T.ok(inHandler and inHandler[1] == false, "the handler's pcall failed")
    T.eq(tostring(inHandler[2]):sub(1, #refusal), refusal, "with the refusal")
    T.ok(inCoroutine and inCoroutine[1] == false, "the coroutine in the handler failed")
    T.eq(tostring(inCoroutine[2]):sub(1, #refusal), refusal, "with the refusal")
    T.eq(toggle:getSelectedIndex(), 0, "the selection is as it was")
end)
