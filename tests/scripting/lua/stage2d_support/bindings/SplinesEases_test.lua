-- Point arrays, spline actions and eases as scripts use them.

local T = testkit

local function points(...)
    local array = CCPointArray:create(0)
    local coords = { ... }
    for i = 1, #coords, 2 do
        array:addControlPoint(ccp(coords[i], coords[i + 1]))
    end
    return array
end

local function pointsText(array)
    local parts = {}
    for i = 0, array:count() - 1 do
        local p = array:getControlPointAtIndex(i)
        parts[#parts + 1] = p.x .. "," .. p.y
    end
    return table.concat(parts, " ")
end

test("a point array adds, inserts, replaces, removes and reverses its points", function()
    local array = CCPointArray:create(10)
    T.eq(array:count(), 0, "the capacity makes no points")
    array:addControlPoint(ccp(1, 2))
    array:addControlPoint(ccp(3, 4))
    array:addControlPoint(ccp(5.25, 6))
    T.eq(array:getControlPointAtIndex(7).x, 5.25, "past the end: the last")
    T.eq(array:getControlPointAtIndex(-1).x, 1, "-1 arrives as 0")
    local got = array:getControlPointAtIndex(0)
    got.x = 99
    T.eq(array:getControlPointAtIndex(0).x, 1, "a copy")
    array:insertControlPoint(ccp(0, 0), 0)
    array:insertControlPoint(ccp(9, 9), 99) -- past the end: ignored
    array:replaceControlPoint(ccp(7, 7), 1)
    array:removeControlPointAtIndex(3)
    array:removeControlPointAtIndex(40) -- past the end: ignored
    T.eq(pointsText(array), "0,0 7,7 3,4")
    local reversed = array:reverse()
    T.eq(pointsText(reversed), "3,4 7,7 0,0")
    T.eq(pointsText(array), "0,0 7,7 3,4", "unchanged")
    array:reverseInline()
    T.eq(pointsText(array), "3,4 7,7 0,0", "reversed in place")
    local copy = array:copyWithZone(nil)
    T.eq(copy:retainCount(), 1)
    copy:release()
    T.eq(array:initWithCapacity(3), true)
    T.eq(array:count(), 0, "a new empty list")
end)

test("point array indexes are checked; the list cannot be handed over from a script", function()
    local empty = CCPointArray:create(0)
    T.raises(function() empty:getControlPointAtIndex(0) end,
        "argument out of range in function 'getControlPointAtIndex'")
    local array = points(1, 1, 2, 2)
    T.raises(function() array:replaceControlPoint(ccp(0, 0), 2) end,
        "argument out of range in function 'replaceControlPoint'")
    T.raises(function() array:setControlPoints(nil) end, "error in function 'setControlPoints'.")
    local list = array:getControlPoints()
    T.eq(tolua.type(list), "const std::vector<CCPoint*>")
    T.raises(function() empty:setControlPoints(list) end, "error in function 'setControlPoints'.")
    T.eq(array:count(), 2, "still whole")
    T.eq(empty:count(), 0)
end)

test("splines move nodes through their points; Catmull-Rom is the cardinal spline of tension 0.5", function()
    local scene = T.runningScene()
    local path = points(0, 0, 100, 0, 100, 100, 0, 100)
    local cardinal = T.nodeAt(scene)
    cardinal:runAction(CCCardinalSplineTo:create(1, path, 0.5))
    local catmull = T.nodeAt(scene)
    catmull:runAction(CCCatmullRomTo:create(1, path))
    local relative = T.nodeAt(scene, 50, 50)
    relative:runAction(CCCatmullRomBy:create(1, path))
    T.frames(1, 0.1)
    for _ = 1, 10 do
        T.frame(0.1)
        T.near(catmull:getPositionX(), cardinal:getPositionX(), 1e-3, "x")
        T.near(catmull:getPositionY(), cardinal:getPositionY(), 1e-3, "y")
        T.near(relative:getPositionX(), cardinal:getPositionX() + 50, 1e-3, "relative x")
    end
    T.near(cardinal:getPositionX(), 0, 1e-3, "at the last point")
    T.near(cardinal:getPositionY(), 100, 1e-3)
    -- the reverse runs the path backwards
    local back = T.nodeAt(scene)
    back:runAction(CCCardinalSplineTo:create(1, path, 0.5):reverse())
    T.frames(12, 0.1)
    T.near(back:getPositionX(), 0, 1e-3, "back at the first point")
    T.near(back:getPositionY(), 0, 1e-3)
end)

test("a spline's points can be read and replaced; nil points leave the node alone", function()
    local scene = T.runningScene()
    local path = points(0, 0, 10, 0)
    local spline = CCCardinalSplineBy:create(1, path, 0)
    T.ok(rawequal(spline:getPoints(), path), "the array it follows")
    local other = points(0, 0, 0, 30)
    spline:setPoints(other)
    T.ok(rawequal(spline:getPoints(), other))
    local copy = spline:copyWithZone(nil)
    T.eq(tolua.type(copy), "CCCardinalSplineTo", "typed as the class that registers it")
    copy:release()
    local node = T.nodeAt(scene)
    node:runAction(spline)
    T.frames(13, 0.1)
    T.near(node:getPositionY(), 30, 1e-3, "followed the new points")
    local idle = T.nodeAt(scene, 5, 5)
    idle:runAction(CCCardinalSplineTo:create(0.5, nil, 0.5))
    T.frames(8, 0.1)
    T.near(idle:getPositionX(), 5, 1e-6, "no points, no motion")
end)

test("eases reshape the time of their action; reverses wrap the reverse", function()
    local scene = T.runningScene()
    local eased = T.nodeAt(scene)
    eased:runAction(CCEaseIn:create(CCMoveBy:create(1, ccp(100, 0)), 2))
    local reversed = T.nodeAt(scene, 100, 0)
    reversed:runAction(CCEaseIn:create(CCMoveBy:create(1, ccp(100, 0)), 2):reverse())
    local plain = T.nodeAt(scene)
    plain:runAction(CCActionEase:create(CCMoveBy:create(1, ccp(100, 0))))
    T.frames(1, 0.25)
    T.frames(1, 0.25)
    -- t^2 for the rate 2 ease; its reverse moves back by t^(1/2)
    T.near(eased:getPositionX(), 6.25, 0.01, "eased in")
    T.near(reversed:getPositionX(), 50, 0.01, "the reverse has the reciprocal rate")
    T.near(plain:getPositionX(), 25, 0.01, "the plain ease keeps the time")
    T.eq(CCEaseElastic:create(CCMoveBy:create(1, ccp(1, 1))):reverse(), nil, "no reverse")
    T.eq(CCEaseSineIn:create(CCRotateTo:create(1, 1)):reverse(), nil, "nothing to reverse inside")
    local copy = CCEaseBounceOut:create(CCMoveBy:create(1, ccp(1, 1))):copyWithZone(nil)
    T.eq(copy:retainCount(), 1, "a copy for the caller")
    copy:release()
end)

test("elastic eases take an optional period", function()
    local elastic = CCEaseElasticIn:create(CCMoveBy:create(1, ccp(1, 1)))
    T.near(elastic:getPeriod(), 0.3, 1e-7, "0.3 as a float")
    elastic:setPeriod(0.5)
    T.eq(elastic:getPeriod(), 0.5)
    T.eq(CCEaseElasticOut:create(CCMoveBy:create(1, ccp(1, 1)), 0.75):getPeriod(), 0.75)
    T.raises(function() CCEaseElasticInOut:create(CCMoveBy:create(1, ccp(1, 1)), nil) end,
        "'number' expected")
    local back = CCEaseElasticIn:create(CCMoveBy:create(1, ccp(1, 1)), 0.25):reverse()
    T.eq(tolua.cast(back, "CCEaseElastic"):getPeriod(), 0.25, "the reverse keeps the period")
end)

test("every ease moves a node from its start to its end", function()
    local scene = T.runningScene()
    local nodes = {}
    for _, name in ipairs({ "CCEaseExponentialIn", "CCEaseExponentialOut", "CCEaseExponentialInOut",
        "CCEaseSineIn", "CCEaseSineOut", "CCEaseSineInOut", "CCEaseBounce", "CCEaseBounceIn", "CCEaseBounceOut",
        "CCEaseBounceInOut", "CCEaseBackIn", "CCEaseBackOut", "CCEaseBackInOut", "CCEaseElasticIn",
        "CCEaseElasticOut", "CCEaseElasticInOut", "CCEaseInOut", "CCEaseOut", "CCEaseRateAction" }) do
        local node = T.nodeAt(scene)
        local move = CCMoveBy:create(0.5, ccp(40, 0))
        local class = _G[name]
        local function make(action)
            local ok, ease = pcall(class.create, class, action, 2)
            return ok and ease or class:create(action)
        end
        node:runAction(make(move))
        nodes[name] = node
        T.ok(make(CCMoveBy:create(0.5, ccp(40, 0))):reverse() ~= nil, name .. " reverses")
    end
    T.frames(8, 0.125)
    for name, node in pairs(nodes) do
        -- the exponential curves end a hair short of 1
        T.near(node:getPositionX(), 40, 0.05, name)
    end
end)
