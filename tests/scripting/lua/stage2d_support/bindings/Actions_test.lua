-- Timers, the scheduler and the basic actions as scripts use them: run on
-- nodes of the running scene, stepped frame by frame.

local T = testkit

local function handlerCount()
    local n = 0
    for _ in pairs(debug.getregistry()["toluafix_refid_function_mapping"]) do
        n = n + 1
    end
    return n
end

local function runningScene()
    local scene = CCScene:create()
    T.runScene(scene)
    return scene
end

local function shownNode(scene, x, y)
    local node = CCNode:create()
    node:setPosition(x or 0, y or 0)
    scene:addChild(node)
    return node
end

-- Steps n frames of the given length (seconds).
local function frames(n, dt)
    for _ = 1, n do
        T.frame(dt)
    end
end

test("a scheduled function gets the step; paused and unscheduled entries are not called", function()
    runningScene()
    local scheduler = CCDirector:sharedDirector():getScheduler()
    local steps, pausedCalls = {}, 0
    local id = scheduler:scheduleScriptFunc(function(dt) steps[#steps + 1] = dt end, 0, false)
    local paused = scheduler:scheduleScriptFunc(function() pausedCalls = pausedCalls + 1 end, 0, true)
    T.ok(paused > id, "ids grow")
    frames(1, 0.1) -- the first frame starts the timer's clock
    frames(3, 0.1)
    scheduler:unscheduleScriptEntry(id)
    scheduler:unscheduleScriptEntry(id)
    scheduler:unscheduleScriptEntry(paused)
    scheduler:unscheduleScriptEntry(123456) -- never given: nothing happens
    frames(2, 0.1)
    T.eq(#steps, 3, "calls")
    for i = 1, 3 do
        T.near(steps[i], 0.1, 1e-3, "step " .. i)
    end
    T.eq(pausedCalls, 0, "paused")
end)

test("the time scale stretches the steps the scheduler hands on", function()
    runningScene()
    local scheduler = CCDirector:sharedDirector():getScheduler()
    T.eq(scheduler:getTimeScale(), 1)
    local steps = {}
    local id = scheduler:scheduleScriptFunc(function(dt) steps[#steps + 1] = dt end, 0, false)
    scheduler:setTimeScale(2)
    frames(2, 0.1)
    scheduler:setTimeScale(1)
    scheduler:unscheduleScriptEntry(id)
    T.near(steps[1], 0.2, 1e-3, "doubled")
end)

test("a script timer fires at its interval and gives back its handler when it dies", function()
    local before = handlerCount()
    local calls = {}
    local timer = CCTimer:timerWithScriptHandler(function(dt) calls[#calls + 1] = dt end, 0.5)
    T.eq(handlerCount(), before + 1, "filed")
    T.eq(timer:getInterval(), 0.5)
    timer:update(0.3) -- the first update only starts the count
    timer:update(0.3)
    timer:update(0.3)
    T.eq(#calls, 1, "one interval passed")
    T.near(calls[1], 0.6, 1e-6, "elapsed time")
    timer:setInterval(10)
    T.eq(timer:getInterval(), 10)
    T.drain()
    T.eq(handlerCount(), before, "given back")
end)

test("actions move, rotate and scale nodes over their duration", function()
    local scene = runningScene()
    local moved = shownNode(scene, 10, 20)
    moved:runAction(CCMoveBy:create(1, ccp(100, -20)))
    local placed = shownNode(scene)
    local place = CCMoveTo:create(0.5, ccp(50, 60))
    place:retain()
    T.eq(place:getTarget(), nil, "no target before it starts")
    placed:runAction(place)
    local turned = shownNode(scene)
    turned:runAction(CCRotateBy:create(1, 90))
    local grown = shownNode(scene)
    grown:runAction(CCScaleTo:create(1, 3))
    frames(1, 0.25) -- starts the actions
    frames(2, 0.25)
    T.near(moved:getPositionX(), 60, 0.01, "half way x")
    T.near(moved:getPositionY(), 10, 0.01, "half way y")
    T.near(placed:getPositionX(), 50, 0.01, "done")
    T.near(placed:getPositionY(), 60, 0.01, "done")
    T.near(turned:getRotation(), 45, 0.01, "half a turn")
    T.near(grown:getScale(), 2, 0.01, "half grown")
    frames(3, 0.25)
    T.near(moved:getPositionX(), 110, 0.01, "end x")
    T.near(moved:getPositionY(), 0, 0.01, "end y")
    T.near(turned:getRotation(), 90, 0.01, "turned")
    T.near(grown:getScale(), 3, 0.01, "grown")
    T.eq(moved:numberOfRunningActions(), 0, "finished actions leave")
    T.eq(place:isDone(), true)
    T.eq(place:getTarget(), nil, "none once it stopped")
    T.ok(rawequal(place:getOriginalTarget(), placed), "the node it ran on")
    place:release()
end)

test("a sequence runs its actions in turn and calls back into the script", function()
    local scene = runningScene()
    local node = shownNode(scene)
    local log = {}
    local seen
    local array = CCArray:create()
    array:addObject(CCMoveBy:create(0.5, ccp(10, 0)))
    array:addObject(CCCallFunc:create(function(...) log[#log + 1] = select("#", ...) end))
    array:addObject(CCMoveBy:create(0.5, ccp(0, 10)))
    array:addObject(CCCallFuncN:create(function(target) seen = target end))
    local sequence = CCSequence:create(array)
    T.near(sequence:getDuration(), 1, 1e-6, "durations add up")
    node:runAction(sequence)
    frames(1, 0.25) -- starts the sequence
    frames(1, 0.25)
    T.near(node:getPositionX(), 5, 0.01, "half the first part")
    T.eq(#log, 0, "not called yet")
    frames(1, 0.25)
    T.near(node:getPositionX(), 10, 0.01, "first part done")
    T.near(node:getPositionY(), 0, 0.01, "second not begun")
    T.eq(#log, 1, "called once, as the first part ends")
    T.eq(log[1], 0, "without arguments")
    frames(2, 0.25)
    T.near(node:getPositionY(), 10, 0.01, "second part done")
    T.ok(rawequal(seen, node), "the node call-back gets the node")
    T.eq(CCSequence:create(CCArray:create()), nil, "an empty array gives nil")
end)

test("repeats, spawns, delays, speeds and reverses", function()
    local scene = runningScene()
    local repeated = shownNode(scene)
    local count = 0
    local step = CCSequence:createWithTwoActions(CCMoveBy:create(0.25, ccp(10, 0)),
        CCCallFunc:create(function() count = count + 1 end))
    repeated:runAction(CCRepeat:create(step, 3))
    local both = shownNode(scene)
    both:runAction(CCSpawn:createWithTwoActions(CCMoveBy:create(0.5, ccp(20, 0)), CCRotateBy:create(1, 30)))
    local fast = shownNode(scene)
    local speed = CCSpeed:create(CCMoveBy:create(1, ccp(40, 0)), 2)
    T.eq(speed:getSpeed(), 2)
    fast:runAction(speed)
    local back = shownNode(scene, 100, 0)
    local forth = CCMoveBy:create(0.5, ccp(50, 0))
    back:runAction(CCSequence:createWithTwoActions(CCDelayTime:create(0.25), forth:reverse()))
    frames(1, 0.125)
    frames(8, 0.125)
    T.eq(count, 3, "three rounds")
    T.near(repeated:getPositionX(), 30, 0.01, "moved three times")
    T.near(both:getPositionX(), 20, 0.01, "the move of the spawn")
    T.near(both:getRotation(), 30, 0.01, "the turn of the spawn")
    T.near(fast:getPositionX(), 40, 0.01, "twice as fast")
    T.near(back:getPositionX(), 50, 0.01, "moved back")
    -- reversing an action without a reverse, alone or inside a wrapper
    T.eq(CCRotateTo:create(1, 10):reverse(), nil, "rotate to")
    T.eq(CCFadeTo:create(1, 10):reverse(), nil, "fade to")
    T.eq(CCRepeat:create(CCScaleTo:create(1, 2), 2):reverse(), nil, "repeat")
    T.eq(CCRepeatForever:create(CCTintTo:create(1, 1, 2, 3)):reverse(), nil, "repeat forever")
    T.eq(CCSpeed:create(CCSkewTo:create(1, 1, 2), 2):reverse(), nil, "speed")
    T.eq(CCSequence:createWithTwoActions(CCMoveBy:create(1, ccp(1, 1)), CCRotateTo:create(1, 1)):reverse(), nil,
        "sequence")
    T.eq(CCSpawn:createWithTwoActions(CCFadeTo:create(1, 1), CCMoveBy:create(1, ccp(1, 1))):reverse(), nil, "spawn")
    T.eq(CCTargetedAction:create(CCNode:create(), CCMoveBy:create(1, ccp(1, 1))):reverse(), nil, "targeted")
    -- a speed's reverse is a speed, typed as one
    local reversed = CCSpeed:create(CCMoveBy:create(1, ccp(1, 1)), 3):reverse()
    T.eq(tolua.type(reversed), "CCSpeed")
    T.eq(reversed:getSpeed(), 3)
    T.eq(tolua.type(CCShow:create():reverse()), "CCFiniteTimeAction", "typed by the declared result")
end)

test("actions stop through the action manager; tags find them", function()
    local scene = runningScene()
    local node = shownNode(scene)
    local manager = node:getActionManager()
    local forever = CCRepeatForever:create(CCMoveBy:create(0.25, ccp(4, 0)))
    forever:retain() -- read after the manager lets it go
    forever:setTag(7)
    T.eq(forever:getTag(), 7)
    T.eq(CCMoveBy:create(1, ccp(0, 0)):getTag(), kCCActionTagInvalid, "untagged")
    node:runAction(forever)
    T.ok(rawequal(forever:getTarget(), node), "target")
    T.eq(manager:numberOfRunningActionsInTarget(node), 1)
    T.ok(rawequal(manager:getActionByTag(7, node), forever), "found by tag")
    T.eq(manager:getActionByTag(-1, node), nil, "-1 looks for tag 0")
    frames(1, 0.25)
    frames(2, 0.25)
    T.near(node:getPositionX(), 8, 0.01, "running")
    T.eq(forever:isDone(), false)
    manager:pauseTarget(node)
    frames(2, 0.25)
    T.near(node:getPositionX(), 8, 0.01, "paused")
    manager:resumeTarget(node)
    frames(1, 0.25)
    T.near(node:getPositionX(), 12, 0.01, "resumed")
    local targets = manager:pauseAllRunningActions()
    targets:retain()
    manager:resumeTargets(manager:pauseAllRunningActions()) -- nothing was left to pause
    frames(1, 0.25)
    T.near(node:getPositionX(), 12, 0.01, "all paused")
    manager:resumeTargets(targets)
    targets:release()
    frames(1, 0.25)
    T.near(node:getPositionX(), 16, 0.01, "all resumed")
    manager:removeActionByTag(7, node)
    T.eq(manager:numberOfRunningActionsInTarget(node), 0, "removed")
    T.ok(rawequal(forever:getOriginalTarget(), node), "the original target stays")
    forever:release()
    frames(2, 0.25)
    T.near(node:getPositionX(), 16, 0.01, "stopped where it was")
    -- added through the manager, paused from the start
    local other = shownNode(scene)
    manager:addAction(CCMoveBy:create(0.5, ccp(10, 0)), other, true)
    frames(3, 0.25)
    T.near(other:getPositionX(), 0, 0.01, "added paused")
    manager:removeAllActionsFromTarget(other)
    manager:removeAllActionsFromTarget(nil)
    manager:removeAction(nil)
    T.eq(manager:numberOfRunningActionsInTarget(other), 0)
    T.eq(manager:numberOfRunningActionsInTarget(CCNode:create()), 0, "a node that never ran one")
end)

test("instant actions show, hide, toggle and place", function()
    local scene = runningScene()
    local node = shownNode(scene)
    node:runAction(CCHide:create())
    frames(2)
    T.eq(node:isVisible(), false, "hidden")
    node:runAction(CCToggleVisibility:create())
    frames(2)
    T.eq(node:isVisible(), true, "toggled")
    node:runAction(CCSequence:createWithTwoActions(CCShow:create():reverse(), CCPlace:create(ccp(7, 9))))
    frames(2)
    T.eq(node:isVisible(), false, "a show reversed hides")
    T.near(node:getPositionX(), 7, 1e-4)
    T.near(node:getPositionY(), 9, 1e-4)
    T.eq(CCFlipX:create(true):reverse():isDone(), true, "instant actions are done at once")
end)

test("jumps, beziers, skews, tints, fades and blinks reach their ends", function()
    local scene = runningScene()
    local jumper = shownNode(scene)
    jumper:runAction(CCJumpBy:create(0.5, ccp(30, 0), 20, 2))
    local curved = shownNode(scene)
    local config = ccBezierConfig()
    config.endPosition = ccp(40, 40)
    config.controlPoint_1 = ccp(0, 40)
    config.controlPoint_2 = ccp(40, 0)
    curved:runAction(CCBezierBy:create(0.5, config))
    config.endPosition.x = 1000 -- the action keeps its own copy
    T.eq(config.endPosition.x, 1000, "a read field is the config's own")
    T.raises(function() config.endPosition = nil end, "invalid type in variable assignment.")
    local faded = CCSprite:create()
    scene:addChild(faded)
    faded:runAction(CCFadeTo:create(0.5, 256 + 100))
    frames(1, 0.25)
    frames(3, 0.25)
    T.near(jumper:getPositionX(), 30, 0.01)
    T.near(jumper:getPositionY(), 0, 0.01, "landed")
    T.near(curved:getPositionX(), 40, 0.01)
    T.near(curved:getPositionY(), 40, 0.01)
    T.eq(faded:getOpacity(), 100, "the opacity is a byte")
    T.near(CCRepeat:create(CCMoveBy:create(1, ccp(0, 0)), -3):getDuration(), 0, 1e-6, "a negative count is 0")
end)

test("the interval action's create is called on a value", function()
    local some = CCDelayTime:create(1)
    local plain = CCActionInterval.create(some, 2)
    T.eq(plain:getDuration(), 2)
    T.eq(plain:getElapsed(), 0)
    plain:setAmplitudeRate(5)
    T.eq(plain:getAmplitudeRate(), 0, "no amplitude of its own")
    T.raises(function() CCActionInterval.create(nil, 2) end, "invalid 'self' in function 'create'")
    T.raises(function() CCActionInterval:create(2) end, "argument #1 is 'class CCActionInterval'")
end)

test("follow, targeted actions and the orbit camera", function()
    local scene = runningScene()
    local leader = shownNode(scene, 100, 100)
    local follow = CCFollow:create(leader)
    T.eq(follow:isBoundarySet(), false, "no boundary")
    follow:setBoudarySet(true)
    T.eq(follow:isBoundarySet(), true)
    T.eq(CCFollow:create(leader, CCRect(0, 0, 2000, 2000)):isBoundarySet(), true)
    local other = shownNode(scene)
    local holder = shownNode(scene)
    local targeted = CCTargetedAction:create(other, CCMoveBy:create(0.5, ccp(15, 0)))
    T.ok(rawequal(targeted:getForcedTarget(), other))
    holder:runAction(targeted)
    frames(4, 0.25)
    T.near(other:getPositionX(), 15, 0.01, "the forced target moved")
    T.near(holder:getPositionX(), 0, 0.01, "the holder did not")
    local orbit = CCOrbitCamera:create(1, 1, 0, 0, 90, 0, 0)
    holder:runAction(orbit)
    frames(1)
    local r, zenith, azimuth = orbit:sphericalRadius(7, 8, 9)
    T.ok(type(r) == "number" and type(zenith) == "number" and type(azimuth) == "number", "three numbers")
    T.eq(select("#", CCOrbitCamera:create(1, 1, 0, 0, 90, 0, 0):sphericalRadius(0, 0, 0)), 3, "also unstarted")
    local copy = orbit:copyWithZone(nil)
    T.eq(copy:retainCount(), 1, "a copy the caller releases")
    copy:release()
end)

test("wrapping actions refuse nil for what they wrap", function()
    local move = CCMoveBy:create(1, ccp(1, 1))
    local node = CCNode:create()
    for _, case in ipairs({
        { "create", function() return CCSpeed:create(nil, 1) end },
        { "create", function() return CCRepeat:create(nil, 2) end },
        { "create", function() return CCRepeatForever:create(nil) end },
        { "createWithTwoActions", function() return CCSequence:createWithTwoActions(move, nil) end },
        { "createWithTwoActions", function() return CCSpawn:createWithTwoActions(nil, move) end },
        { "create", function() return CCSequence:create(nil) end },
        { "create", function() return CCReverseTime:create(nil) end },
        { "create", function() return CCAnimate:create(nil) end },
        { "create", function() return CCTargetedAction:create(node, nil) end },
        { "create", function() return CCTargetedAction:create(nil, move) end },
        { "create", function() return CCFollow:create(nil) end },
        { "create", function() return CCEaseIn:create(nil, 2) end },
        { "create", function() return CCEaseElastic:create(nil) end },
        { "create", function() return CCAccelAmplitude:create(nil, 1) end },
    }) do
        T.raises(case[2], "error in function '" .. case[1] .. "'.")
    end
    -- arrays may hold anything; a sequence of other things is nil
    local mixed = CCArray:create()
    mixed:addObject(move)
    mixed:addObject(CCString:create("no action"))
    T.eq(CCSequence:create(mixed), nil)
    T.eq(CCSpawn:create(mixed), nil)
end)

test("call-back actions own their handlers: each copy gives its own back", function()
    local before = handlerCount()
    local call = CCCallFunc:create(function() end)
    call:retain()
    local copy = call:reverse() -- a copy of the action
    T.eq(handlerCount(), before + 2, "a second id for the copy")
    call:release()
    T.drain()
    T.eq(handlerCount(), before, "both given back")
    T.raises(function() CCCallFunc:create(nil) end, "'value' expected")
    T.ok(copy ~= nil)
end)
