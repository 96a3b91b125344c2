-- Grid effects as scripts use them: run on a shown node, read back from
-- the drawn frame and through the vertex and tile operations.

local T = testkit

local dir = T.tempdir()
local RED = T.solidPng(dir .. "red.png", 64, 64, 255, 0, 0)

-- A red block of 256 x 64 design points with its corner at (100, 100): on
-- the 320 x 480 surface it covers (50, 50) to (178, 82).
local function redBlock(scene)
    local block = CCLabelAtlas:create("0000", RED, 64, 64, string.byte("0"))
    block:setPosition(100, 100)
    scene:addChild(block)
    return block
end

test("a tiled effect runs on a drawn node and the stop-grid action switches it off", function()
    local scene = T.runningScene()
    local block = redBlock(scene)
    T.frame()
    T.eq(T.colourAt(100, 66), "red", "the block is drawn")
    local array = CCArray:create()
    array:addObject(CCFadeOutTRTiles:create(0.5, CCSize(4, 4)))
    array:addObject(CCDelayTime:create(0.5))
    array:addObject(CCStopGrid:create())
    block:runAction(CCSequence:create(array))
    T.frames(1, 0.1)
    T.frames(7, 0.1)
    T.eq(T.colourAt(100, 66), "black", "every tile faded out")
    T.frames(5, 0.1)
    T.eq(T.colourAt(100, 66), "red", "the grid is off: the block is drawn whole again")
    T.eq(block:numberOfRunningActions(), 0, "done")
end)

test("vertex operations read and write the target's grid, and nothing off it", function()
    local scene = T.runningScene()
    local block = redBlock(scene)
    local waves = CCWaves3D:create(2, CCSize(4, 4), 2, 20)
    T.eq(waves:vertex(ccp(1, 1)).z, 0, "before it starts: a zero vertex")
    waves:setVertex(ccp(1, 1), vertex3(1, 2, 3)) -- no grid yet: nothing
    block:runAction(waves)
    T.frames(1, 0.1)
    T.frames(3, 0.1)
    local v, o = waves:vertex(ccp(2, 2)), waves:originalVertex(ccp(2, 2))
    -- the grid spans the window: 640 / 4 points a step
    T.near(o.x, 160 * 2, 1e-3, "the original vertex is on the node's grid")
    T.near(o.y, 240 * 2, 1e-3)
    T.ok(v.z ~= o.z, "the waves moved the vertex")
    waves:setVertex(ccp(2, 2), vertex3(5, 6, 7))
    T.eq(waves:vertex(ccp(2, 2)).y, 6, "written")
    for _, p in ipairs({ ccp(5, 0), ccp(-1, 2), ccp(0, 4.5), ccp(1e9, 1e9), ccp(0 / 0, 0) }) do
        T.eq(waves:vertex(p).x, 0, "off the grid")
        T.eq(waves:originalVertex(p).x, 0)
        waves:setVertex(p, vertex3(1, 1, 1))
    end
    T.eq(waves:getAmplitude(), 20)
    waves:setAmplitude(5)
    T.eq(waves:getAmplitude(), 5)
    waves:setAmplitudeRate(0.5)
    T.eq(waves:getAmplitudeRate(), 0.5)
    -- a fresh grid of the action's size on every call
    local g1, g2 = waves:getGrid(), waves:getGrid()
    T.ok(g1 ~= nil and g1 ~= g2, "two grids")
    T.eq(CCGridAction:create(1, CCSize(2, 2)):getGrid(), nil, "the plain grid action has no kind")
end)

test("tile operations read and write the target's tiled grid", function()
    local scene = T.runningScene()
    local block = redBlock(scene)
    local fade = CCFadeOutTRTiles:create(4, CCSize(4, 4))
    T.eq(fade:tile(ccp(0, 0)).tr.x, 0, "no grid yet")
    block:runAction(fade)
    T.frames(2, 0.1)
    local original = fade:originalTile(ccp(1, 0))
    T.near(original.bl.x, 160, 1e-3, "the tile's corner")
    fade:turnOffTile(ccp(1, 0))
    T.eq(fade:tile(ccp(1, 0)).tr.x, 0, "collapsed")
    fade:turnOnTile(ccp(1, 0))
    T.near(fade:tile(ccp(1, 0)).tr.x, original.tr.x, 1e-3, "back")
    fade:transformTile(ccp(1, 0), 0.5)
    T.ok(fade:tile(ccp(1, 0)).tr.x < original.tr.x, "shrunk")
    local quad = ccQuad3()
    quad.tl.x = 3
    fade:setTile(ccp(2, 2), quad)
    T.eq(fade:tile(ccp(2, 2)).tl.x, 3)
    for _, p in ipairs({ ccp(4, 0), ccp(0, -1), ccp(1e9, 0), ccp(0 / 0, 0 / 0) }) do
        T.eq(fade:tile(p).tr.x, 0, "off the grid")
        fade:turnOffTile(p)
        fade:turnOnTile(p)
        fade:transformTile(p, 0.5)
        fade:setTile(p, quad)
    end
end)

test("the shuffle helpers take a one-element array; longer shuffles are refused", function()
    local scene = T.runningScene()
    local shuffle = CCShuffleTiles:create(1, CCSize(3, 3), 7)
    T.eq(shuffle:shuffle(5, 1), 5)
    T.eq(shuffle:shuffle(5, 0), 5)
    T.eq(shuffle:shuffle(5, -4), 5, "a negative count shuffles nothing")
    T.raises(function() shuffle:shuffle(5, 2) end, "argument out of range in function 'shuffle'")
    local off = CCTurnOffTiles:create(1, CCSize(3, 3))
    T.eq(off:shuffle(9, 1), 9)
    T.raises(function() off:shuffle(9, 3) end, "argument out of range in function 'shuffle'")
    T.raises(function() shuffle:placeTile(ccp(0, 0), nil) end, "error in function 'placeTile'.")
    local delta = shuffle:getDelta(CCSize(1, 1))
    T.eq(delta.width, 0, "not started: no order yet")
    local block = redBlock(scene)
    block:runAction(shuffle)
    T.frames(2, 0.1)
    local seen = {}
    for x = 0, 2 do
        for y = 0, 2 do
            local d = shuffle:getDelta(CCSize(x, y))
            local tx, ty = x + d.width, y + d.height
            T.ok(tx >= 0 and tx < 3 and ty >= 0 and ty < 3, "a tile of the grid")
            T.ok(d.width == math.floor(d.width), "whole tiles")
            seen[tx * 3 + ty] = true
        end
    end
    local count = 0
    for _ in pairs(seen) do
        count = count + 1
    end
    T.eq(count, 9, "a permutation")
    T.eq(shuffle:getDelta(CCSize(7, 7)).width, 0, "off the grid")
end)

test("the 3D and tiled effects run to their end on a node", function()
    local scene = T.runningScene()
    local size = CCSize(4, 4)
    local centre = ccp(128, 32)
    local effects = {
        function() return CCWaves3D:create(0.3, size, 2, 5) end,
        function() return CCFlipX3D:create(0.3) end,
        function() return CCFlipY3D:create(0.3) end,
        function() return CCLens3D:create(0.3, size, centre, 50) end,
        function() return CCRipple3D:create(0.3, size, centre, 50, 2, 5) end,
        function() return CCShaky3D:create(0.3, size, 3, true) end,
        function() return CCLiquid:create(0.3, size, 2, 5) end,
        function() return CCWaves:create(0.3, size, 2, 5, true, false) end,
        function() return CCTwirl:create(0.3, size, centre, 1, 5) end,
        function() return CCPageTurn3D:create(0.3, size) end,
        function() return CCShakyTiles3D:create(0.3, size, 3, false) end,
        function() return CCShatteredTiles3D:create(0.3, size, 3, true) end,
        function() return CCShuffleTiles:create(0.3, size, 1) end,
        function() return CCFadeOutBLTiles:create(0.3, size) end,
        function() return CCFadeOutUpTiles:create(0.3, size) end,
        function() return CCFadeOutDownTiles:create(0.3, size) end,
        function() return CCTurnOffTiles:create(0.3, size, 3) end,
        function() return CCWavesTiles3D:create(0.3, size, 2, 5) end,
        function() return CCJumpTiles3D:create(0.3, size, 2, 5) end,
        function() return CCSplitRows:create(0.3, 4) end,
        function() return CCSplitCols:create(0.3, 4) end,
        function() return CCAccelDeccelAmplitude:create(CCWaves3D:create(0.3, size, 2, 5), 0.3) end,
        function() return CCAccelAmplitude:create(CCLiquid:create(0.3, size, 2, 5), 0.3) end,
        function() return CCDeccelAmplitude:create(CCRipple3D:create(0.3, size, centre, 50, 2, 5), 0.3) end,
    }
    for i, make in ipairs(effects) do
        local effect = make()
        local block = redBlock(scene)
        local array = CCArray:create()
        array:addObject(effect)
        array:addObject(CCReuseGrid:create(1))
        array:addObject(effect:reverse())
        array:addObject(CCStopGrid:create())
        block:runAction(CCSequence:create(array))
        T.frames(1, 0.1)
        T.frames(8, 0.1)
        T.eq(block:numberOfRunningActions(), 0, "effect " .. i .. " and its reverse ran")
        block:removeFromParentAndCleanup(true)
    end
    T.frame()
end)

test("effect settings read back; copies belong to the caller", function()
    local lens = CCLens3D:create(1, CCSize(2, 2), ccp(10, 20), 5)
    local position = lens:getPosition()
    T.eq(position.y, 20)
    position.y = 99
    T.eq(lens:getPosition().y, 20, "a copy")
    lens:setPosition(ccp(3, 4))
    T.eq(lens:getPosition().x, 3)
    lens:setLensEffect(0.25)
    T.eq(lens:getLensEffect(), 0.25)
    local twirl = CCTwirl:create(1, CCSize(2, 2), ccp(1, 2), 3, 4)
    twirl:setPosition(ccp(7, 8))
    T.eq(twirl:getPosition().x, 7)
    T.eq(twirl:getAmplitude(), 4)
    local amplitude = CCAccelAmplitude:create(twirl, 1)
    T.eq(amplitude:getRate(), 1)
    amplitude:setRate(2)
    T.eq(amplitude:getRate(), 2)
    for _, action in ipairs({ lens, twirl, CCProgressTo:create(1, 50), CCProgressFromTo:create(1, 0, 100),
        CCWaves3D:create(1, CCSize(2, 2), 1, 1), CCGridAction:create(1, CCSize(2, 2)) }) do
        local copy = action:copyWithZone(nil)
        T.eq(copy:retainCount(), 1)
        copy:release()
    end
    T.ok(CCGridAction:create(1, CCSize(2, 2)):reverse() ~= nil, "a grid action reverses in time")
    T.eq(CCTurnOffTiles:create(1, CCSize(2, 2)):shuffle(3, 1), 3, "the two-argument create")
end)
