local T = testkit

-- Records each call's arguments.
local function recorder()
    local calls = {}
    return calls, function(...)
        calls[#calls + 1] = T.pack(...)
    end
end

local function runningScene()
    local scene = CCScene:create()
    T.runScene(scene)
    return scene
end

test("node events reach the node's handler with the event name", function()
    local scene = runningScene()
    local calls, handler = recorder()
    local node = CCNode:create()
    node:registerScriptHandler(handler)
    scene:addChild(node)
    node:removeFromParentAndCleanup(true)
    local names = {}
    for i, call in ipairs(calls) do
        T.eq(call.n, 1, "arguments of call " .. i)
        names[i] = call[1]
    end
    T.eq(table.concat(names, ","), "enter,exit,cleanup", "events")
end)

test("a single touch reaches a scripted layer as (type, x, y) in design coordinates", function()
    local scene = runningScene()
    local calls, handler = recorder()
    local layer = CCLayer:create()
    layer:setTouchPassThrough(false)
    layer:registerScriptTouchHandler(handler)
    scene:addChild(layer)

    -- the 320 x 480 view shows the 640 x 960 design area: surface (50, 100)
    -- is design (100, 200) from the top, so y = 960 - 200
    T.touch("began", { 3, 50, 100 })
    T.touch("moved", { 3, 60, 110 })
    T.touch("ended", { 3, 60, 110 })
    T.eq(#calls, 3, "calls")
    local expected = { { 0, 100, 760 }, { 1, 120, 740 }, { 2, 120, 740 } }
    for i, want in ipairs(expected) do
        T.eq(calls[i].n, 3, "arguments of call " .. i)
        T.eq(calls[i][1], want[1], "type of call " .. i)
        T.near(calls[i][2], want[2], 0.5, "x of call " .. i)
        T.near(calls[i][3], want[3], 0.5, "y of call " .. i)
    end
end)

test("multi touches reach the layer as (phase, {x, y, id, ...})", function()
    local scene = runningScene()
    local calls, handler = recorder()
    local layer = CCLayer:create()
    layer:registerScriptTouchHandler(handler, true)
    scene:addChild(layer)
    layer:registerWithTouchDispatcher()

    T.touch("began", { 3, 10, 20, 7, 30, 40 })
    T.touch("cancelled", { 3, 10, 20, 7, 30, 40 })
    T.eq(#calls, 2, "calls")
    T.eq(calls[1].n, 2, "arguments")
    T.eq(calls[1][1], "began", "phase")
    T.eq(calls[2][1], "cancelled", "phase")
    local touches = calls[1][2]
    T.eq(#touches, 6, "three values per touch")
    local byX = {}
    for k = 0, 1 do
        byX[math.floor(touches[3 * k + 1] + 0.5)] = { touches[3 * k + 2], touches[3 * k + 3] }
    end
    T.ok(byX[20] and byX[60], "x of both touches in design units")
    -- the view's conversion is good to about a unit away from the centre
    T.near(byX[20][1], 920, 1, "y of the first touch")
    T.near(byX[60][1], 880, 1, "y of the second touch")
    T.ok(byX[20][2] ~= byX[60][2], "each touch has its own id")
    T.eq(type(byX[20][2]), "number", "ids are numbers")
end)

test("keypad keys reach the layer's keypad handler by name", function()
    local scene = runningScene()
    local calls, handler = recorder()
    local layer = CCLayer:create()
    scene:addChild(layer)
    layer:registerScriptKeypadHandler(handler)
    layer:setKeypadEnabled(true)
    T.keypad(1)
    T.keypad(2)
    T.eq(#calls, 2, "calls")
    T.eq(calls[1].n, 1, "arguments")
    T.eq(calls[1][1], "backClicked", "back")
    T.eq(calls[2][1], "menuClicked", "menu")
end)

test("a menu item's tap reaches its handler as (tag, item)", function()
    local calls, handler = recorder()
    local item = CCMenuItem:create()
    item:setTag(5)
    item:registerScriptTapHandler(handler)
    item:activate()
    T.eq(#calls, 1, "calls")
    T.eq(calls[1].n, 2, "arguments")
    T.eq(calls[1][1], 5, "tag")
    T.ok(rawequal(calls[1][2], item), "the item itself")
end)

test("a call-func action calls its handler without arguments", function()
    local scene = runningScene()
    local calls, handler = recorder()
    local node = CCNode:create()
    scene:addChild(node)
    node:runAction(CCCallFunc:create(handler))
    T.frame()
    T.frame()
    T.eq(#calls, 1, "calls")
    T.eq(calls[1].n, 0, "arguments")
end)

test("a script timer gets the time step", function()
    runningScene()
    local calls, handler = recorder()
    local scheduler = CCDirector:sharedDirector():getScheduler()
    local id = scheduler:scheduleScriptFunc(handler, 0, false)
    T.frame(0.25)  -- the timer's first frame only starts its clock
    T.frame(0.5)
    T.frame(0.125)
    scheduler:unscheduleScriptEntry(id)
    T.frame(0.5)
    T.eq(#calls, 2, "calls")
    T.eq(calls[1].n, 1, "arguments")
    T.near(calls[1][1], 0.5, 1e-3, "first step")
    T.near(calls[2][1], 0.125, 1e-3, "second step")
end)

test("a notification observer gets the notification name", function()
    local calls, handler = recorder()
    local center = CCNotificationCenter:sharedNotificationCenter()
    local target = CCNode:create()
    target:retain()
    center:registerScriptObserver(target, handler, "levelUp")
    center:postNotification("levelUp")
    center:postNotification("other")
    T.eq(#calls, 1, "calls")
    T.eq(calls[1].n, 1, "arguments")
    T.eq(calls[1][1], "levelUp", "name")
    center:unregisterScriptObserver(target, "levelUp")
    target:release()
end)

test("an accelerometer sample reaches the layer as (x, y, z, timestamp)", function()
    local scene = runningScene()
    local calls, handler = recorder()
    local layer = CCLayer:create()
    scene:addChild(layer)
    layer:registerScriptAccelerateHandler(handler)
    layer:setAccelerometerEnabled(true)
    T.accelerate(0.5, -0.25, 1, 12.5)
    T.eq(#calls, 1, "calls")
    T.eq(calls[1].n, 4, "arguments")
    T.near(calls[1][1], 0.5, 1e-6, "x")
    T.near(calls[1][2], -0.25, 1e-6, "y")
    T.near(calls[1][3], 1, 1e-6, "z")
    T.near(calls[1][4], 12.5, 1e-6, "timestamp")
end)

test("a handler's error reaches the traceback handler and the event goes on", function()
    local seen = {}
    __G__TRACKBACK__ = function(msg) seen[#seen + 1] = msg; return msg end
    local item = CCMenuItem:create()
    item:registerScriptTapHandler(function() error("tap failed") end)
    item:activate()
    item:activate()
    T.eq(#seen, 2, "errors seen")
    T.ok(string.find(seen[1], "tap failed", 1, true), seen[1])
end)
