-- A scene built by a script the way a game builds one: layers with touch,
-- keypad and accelerometer handlers, sprites from a sheet, a batch node and
-- a render texture. The frames the director draws show what the script
-- drew; the view's touches reach the script; every transition ends on its
-- scene. Also the layer, multiplexer and clipping node bindings.

local T = testkit

local fixtures = T.scriptDir() .. "fixtures/"

-- The surface pixel showing design point (x, y): the 320 x 480 view shows
-- the 640 x 960 design area at half size.
local function pixelAt(x, y)
    return T.readPixels(math.floor(x / 2), math.floor(y / 2), 1, 1):byte(1, 4)
end

local function expectColor(x, y, r, g, b, what)
    local pr, pg, pb = pixelAt(x, y)
    T.ok(math.abs(pr - r) <= 3 and math.abs(pg - g) <= 3 and math.abs(pb - b) <= 3,
        string.format("%s at (%d, %d): %d,%d,%d, expected %d,%d,%d", what, x, y, pr, pg, pb, r, g, b))
end

-- The game's scene: background, a sprite and a batch of the sheet, and a
-- render texture the script painted.
local function buildScene()
    local scene = CCScene:create()
    scene:addChild(CCLayerColor:create(ccc4(0, 0, 64, 255)), -1)

    CCSpriteFrameCache:sharedSpriteFrameCache():addSpriteFramesWithFile(fixtures .. "sheet.plist")
    local red = CCSprite:createWithSpriteFrameName("tile00")
    red:setScale(4)
    red:setPosition(ccp(100, 100))
    scene:addChild(red)

    local batch = CCSpriteBatchNode:create(fixtures .. "sheet.png")
    for i, name in ipairs({ "tile01", "tile02" }) do
        local sprite = CCSprite:createWithSpriteFrameName(name)
        sprite:setScale(4)
        sprite:setPosition(ccp(100 + 200 * i, 100))
        batch:addChild(sprite)
    end
    scene:addChild(batch)

    -- yellow, with its left half painted magenta by the script
    local rt = CCRenderTexture:create(64, 64)
    rt:beginWithClear(1, 1, 0, 1)
    ccDrawSolidRect(ccp(0, 0), ccp(32, 64), ccc4f(1, 0, 1, 1))
    rt:endToLua()
    rt:setPosition(ccp(100, 400))
    scene:addChild(rt)
    return scene
end

test("the frames show what the script drew", function()
    local scene = buildScene()
    T.runScene(scene)
    for _ = 1, 3 do
        T.frame()
    end
    expectColor(100, 100, 255, 0, 0, "the sprite of the sheet")
    expectColor(300, 100, 0, 255, 0, "the first batched sprite")
    expectColor(500, 100, 0, 0, 255, "the second batched sprite")
    expectColor(84, 400, 255, 0, 255, "the render texture's painted half")
    expectColor(116, 400, 255, 255, 0, "its cleared half")
    expectColor(320, 700, 0, 0, 64, "the background layer")
    T.eq(CCDirector:sharedDirector():getRunningScene():getChildrenCount(), 4)
end)

test("touches at the view reach the layer's handler as (type, x, y)", function()
    local scene = CCScene:create()
    T.runScene(scene)
    local calls, handler = T.recorder()
    local layer = CCLayer:create()
    layer:setTouchPassThrough(false)
    scene:addChild(layer)
    local before = T.handlerCount()
    layer:registerScriptTouchHandler(function() error("replaced") end)
    layer:registerScriptTouchHandler(handler)
    T.drain()
    T.eq(T.handlerCount(), before + 1, "the first handler was released")
    -- surface (50, 100) from the top is design (100, 200) from the top
    T.touch("began", { 1, 50, 100 })
    T.touch("moved", { 1, 60, 110 })
    T.touch("ended", { 1, 60, 110 })
    T.touch("began", { 2, 10, 10 })
    T.touch("cancelled", { 2, 10, 10 })
    local want = { { 0, 100, 760 }, { 1, 120, 740 }, { 2, 120, 740 }, { 0, 20, 940 }, { 3, 20, 940 } }
    T.eq(#calls, #want, "calls")
    for i, w in ipairs(want) do
        T.eq(calls[i].n, 3, "arguments of call " .. i)
        T.eq(calls[i][1], w[1], "type of call " .. i)
        T.near(calls[i][2], w[2], 1, "x of call " .. i)
        T.near(calls[i][3], w[3], 1, "y of call " .. i)
    end
    layer:unregisterScriptTouchHandler()
    T.drain()
    T.eq(T.handlerCount(), before, "unregistering releases it")
    T.touch("began", { 3, 50, 100 })
    T.touch("ended", { 3, 50, 100 })
    T.eq(#calls, #want, "no handler, no calls")
    T.raises(function() layer:registerScriptTouchHandler(nil) end, "error in function 'registerScriptTouchHandler'.")
    T.raises(function() layer:registerScriptTouchHandler(1) end, "'[not function]' expected")
end)

test("keypad and accelerometer events reach their handlers while enabled", function()
    local scene = CCScene:create()
    T.runScene(scene)
    local keys, onKey = T.recorder()
    local samples, onSample = T.recorder()
    local layer = CCLayer:create()
    layer:registerScriptKeypadHandler(onKey)
    layer:registerScriptAccelerateHandler(onSample)
    layer:setKeypadEnabled(true)
    layer:setAccelerometerEnabled(true)
    T.eq(layer:isKeypadEnabled(), true)
    T.eq(layer:isAccelerometerEnabled(), true)
    T.keypad(kTypeBackClicked)
    T.eq(#keys, 0, "not running yet")
    scene:addChild(layer)
    T.keypad(kTypeBackClicked)
    T.keypad(kTypeMenuClicked)
    T.accelerate(0.25, -0.5, 1, 7)
    T.eq(#keys, 2)
    T.eq(keys[1][1], "backClicked")
    T.eq(keys[2][1], "menuClicked")
    T.eq(#samples, 1)
    T.eq(samples[1].n, 4)
    T.near(samples[1][1], 0.25)
    T.near(samples[1][2], -0.5)
    T.near(samples[1][3], 1)
    T.near(samples[1][4], 7)
    layer:setKeypadEnabled(false)
    layer:setAccelerometerEnabled(false)
    T.keypad(kTypeBackClicked)
    T.accelerate(0, 0, 0, 8)
    T.eq(#keys, 2, "disabled")
    T.eq(#samples, 1)
    layer:setKeypadEnabled(true)
    local before = T.handlerCount()
    layer:unregisterScriptKeypadHandler()
    layer:unregisterScriptAccelerateHandler()
    T.drain()
    T.eq(T.handlerCount(), before - 2)
    T.keypad(kTypeBackClicked)
    T.eq(#keys, 2, "no handler")
    layer:removeFromParentAndCleanup(true)
end)

test("layer settings: touch mode and priority are kept, the touch flag is the node's", function()
    local layer = CCLayer:create()
    T.eq(layer:getContentSize().width, 640, "the window's size")
    layer:setTouchMode(kCCTouchesOneByOne)
    T.eq(layer:getTouchMode(), kCCTouchesOneByOne)
    layer:setTouchPriority(-5)
    T.eq(layer:getTouchPriority(), -5)
    layer:setTouchEnabled(false)
    T.eq(layer:isTouchEnabled(), false)
    T.eq(CCNode.isTouchEnabled(layer), false)
    -- a scene is no layer for scripts
    T.eq(CCScene:create().registerScriptTouchHandler, nil)
end)

test("every transition ends on its scene", function()
    T.runScene(CCScene:create())
    local director = CCDirector:sharedDirector()
    local kinds = {
        "CCTransitionRotoZoom", "CCTransitionJumpZoom", "CCTransitionMoveInL",
        "CCTransitionMoveInR", "CCTransitionMoveInT", "CCTransitionMoveInB", "CCTransitionSlideInL",
        "CCTransitionSlideInR", "CCTransitionSlideInB", "CCTransitionSlideInT", "CCTransitionShrinkGrow",
        "CCTransitionFlipX", "CCTransitionFlipY", "CCTransitionFlipAngular", "CCTransitionZoomFlipX",
        "CCTransitionZoomFlipY", "CCTransitionZoomFlipAngular", "CCTransitionFade", "CCTransitionCrossFade",
        "CCTransitionTurnOffTiles", "CCTransitionSplitCols", "CCTransitionSplitRows", "CCTransitionFadeTR",
        "CCTransitionFadeBL", "CCTransitionFadeUp", "CCTransitionFadeDown", "CCTransitionProgressRadialCCW",
        "CCTransitionProgressRadialCW", "CCTransitionProgress", "CCTransitionProgressHorizontal",
        "CCTransitionProgressVertical", "CCTransitionProgressInOut", "CCTransitionProgressOutIn",
    }
    -- the two base classes (CCTransitionScene, CCTransitionSceneOriented)
    -- run nothing of their own: a subclass finishes them
    local made = {
        CCTransitionPageTurn = function(s) return CCTransitionPageTurn:create(0.3, s, false) end,
    }
    for _, kind in ipairs(kinds) do
        made[kind] = function(s) return _G[kind]:create(0.3, s) end
    end
    local count = 0
    for kind, make in pairs(made) do
        local target = buildScene()
        local events = {}
        target:registerScriptHandler(function(event) events[#events + 1] = event end)
        local transition = make(target)
        T.eq(tolua.type(transition), kind, kind)
        director:replaceScene(transition)
        for _ = 1, 8 do
            T.frame(0.1)
        end
        T.ok(rawequal(director:getRunningScene(), target), kind .. " ends on the new scene")
        T.eq(events[1], "enter", kind .. " entered the new scene")
        count = count + 1
    end
    T.eq(count, 34)
    -- what the last one shows is the new scene
    T.frame()
    expectColor(100, 100, 255, 0, 0, "the new scene's sprite")
end)

local function alive(object)
    return pcall(function() return object:retainCount() end)
end

-- A layer over the window whose touch handler notes "<name>:<phase>".
local function tapLayer(name, heard)
    local phases = { [0] = "began", "moved", "ended", "cancelled" }
    local layer = CCLayer:create()
    layer:setTouchPassThrough(false)
    layer:registerScriptTouchHandler(function(phase)
        heard[#heard + 1] = name .. ":" .. phases[phase]
        return true
    end)
    return layer
end

-- The steps: "on" and "off" turn the switch, "show" pushes the scene S over
-- a base scene, "leave" pops it, "hold" keeps it past its leaving (a
-- reference of the script's own), "tap" is a touch began and ended, "press"
-- and "lift" its two halves.
test("the touch switch of a scene and of its layer acts when it changes; a scene that left is freed", function()
    local director = CCDirector:sharedDirector()
    local rows = {
        { "off at enter, then on", { "off", "show", "tap", "on", "tap", "leave", "tap" },
          { "S:began", "S:ended", "base:began", "base:ended" } },
        { "on at enter, then off, then on", { "show", "tap", "off", "tap", "on", "tap", "leave" },
          { "S:began", "S:ended", "S:began", "S:ended" } },
        { "off when it leaves", { "show", "off", "leave", "tap" }, { "base:began", "base:ended" } },
        { "on after it left", { "show", "off", "hold", "leave", "on", "tap", "off", "on", "tap" },
          { "base:began", "base:ended", "base:began", "base:ended" } },
        { "off during a press", { "show", "press", "off", "lift", "on", "tap" },
          { "S:began", "S:cancelled", "S:began", "S:ended" } },
    }
    for _, subject in ipairs({ "scene", "layer" }) do
        for _, row in ipairs(rows) do
            local what = subject .. ", " .. row[1]
            local heard = {}
            local base = CCScene:create()
            base:addChild(tapLayer("base", heard))
            T.runScene(base)
            local scene = CCScene:create()
            local layer = tapLayer("S", heard)
            scene:addChild(layer)
            local switched = subject == "scene" and scene or layer
            local held = false
            for _, step in ipairs(row[2]) do
                if step == "on" or step == "off" then
                    switched:setTouchEnabled(step == "on")
                elseif step == "show" then
                    director:pushScene(scene)
                    T.frame()
                elseif step == "leave" then
                    director:popScene()
                    T.frames(2)
                elseif step == "hold" then
                    scene:retain()
                    held = true
                end
                if step == "tap" or step == "press" then
                    T.touch("began", { 1, 160, 240 })
                end
                if step == "tap" or step == "lift" then
                    T.touch("ended", { 1, 160, 240 })
                end
            end
            T.eq(table.concat(heard, " "), table.concat(row[3], " "), what)
            if held then
                scene:release()
            end
            if alive(scene) and scene:isRunning() then
                director:popScene()
            end
            T.frames(2)
            T.ok(not alive(scene), what .. ": the scene is freed once gone")
        end
    end
end)

-- A switch asked for from a handler of the scene that leaves the stage
-- while a switch runs, from its exit or from its cleanup, is made on the
-- stack that switch left: every scene enters at most once each time it
-- comes on stage, never after its cleanup, and hears its cleanup once when
-- the stack lets it go.
test("a switch from a scene's exit or cleanup handler during a switch comes after it", function()
    local director = CCDirector:sharedDirector()
    local function settle()
        T.frame(0)
        T.frames(6, 0.2)
    end
    local kinds = { false, "CCTransitionFade", "CCTransitionSlideInL", "CCTransitionCrossFade" }
    -- per sequence: the scenes by name, what they heard, the stack to end with
    local scenes, heard, model
    local function scene(name)
        local s = CCScene:create()
        -- (a scene of a sequence before may still leave now)
        local log = heard
        s:registerScriptHandler(function(event)
            log[#log + 1] = { name, event }
        end)
        scenes[name] = s
        return s
    end
    local function through(kind, s)
        return kind and _G[kind]:create(0.3, s) or s
    end
    local actions = {
        pops = function()
            director:popScene()
            model[#model] = nil
        end,
        replaces = function()
            director:replaceScene(scene("Z"))
            model[#model] = "Z"
        end,
        ["pops to the root"] = function()
            director:popToRootScene()
            model = { model[1] }
        end,
    }
    local function back(kind)
        if kind then
            director:pushScene(through(kind, scene("B")))
            model[#model + 1] = "B"
            T.frame()
            T.frame(0)
            T.frame(0.1)
        end
    end
    local switches = {
        ["a push"] = function(kind)
            director:pushScene(through(kind, scene("B")))
            model[#model + 1] = "B"
        end,
        ["a replace"] = function(kind)
            director:replaceScene(through(kind, scene("B")))
            model[#model] = "B"
        end,
        ["a pop"] = function(kind)
            back(kind)
            director:popScene()
            model[#model] = nil
        end,
        ["a pop to the root"] = function(kind)
            back(kind)
            director:popToRootScene()
            model = { model[1] }
        end,
    }
    local count = 0
    for switchName, play in pairs(switches) do
        for actionName, ask in pairs(actions) do
            for _, when in ipairs({ "exit", "cleanup" }) do
                for _, kind in ipairs(kinds) do
                    -- (a pop of the root alone would end the director)
                    if not (switchName == "a pop to the root" and actionName == "pops") then
                        local what = string.format("%s%s, Y's %s handler %s", switchName,
                            kind and (" through " .. kind) or "", when, actionName)
                        scenes, heard, model = {}, {}, { "A", "X", "Y" }
                        T.runScene(scene("A"))
                        director:pushScene(scene("X"))
                        settle()
                        local y = scene("Y")
                        local armed, log = true, heard
                        y:registerScriptHandler(function(event)
                            log[#log + 1] = { "Y", event }
                            if armed and event == when then
                                armed = false
                                ask()
                            end
                        end)
                        director:pushScene(y)
                        settle()
                        play(kind)
                        settle()
                        armed = false

                        T.ok(rawequal(director:getRunningScene(), scenes[model[#model]]),
                            what .. ": " .. model[#model] .. " is on stage")
                        for name, s in pairs(scenes) do
                            local kept = false
                            for _, m in ipairs(model) do
                                kept = kept or m == name
                            end
                            local enter, exit, cleanup, enteredAfter = 0, 0, 0, false
                            for _, e in ipairs(heard) do
                                if e[1] == name then
                                    enteredAfter = enteredAfter or (e[2] == "enter" and cleanup > 0)
                                    enter = enter + (e[2] == "enter" and 1 or 0)
                                    exit = exit + (e[2] == "exit" and 1 or 0)
                                    cleanup = cleanup + (e[2] == "cleanup" and 1 or 0)
                                end
                            end
                            local onStage = name == model[#model]
                            local counts = string.format("%s: %s heard enter %d, exit %d, cleanup %d", what, name,
                                enter, exit, cleanup)
                            T.eq(cleanup, kept and 0 or 1, counts)
                            T.ok(not enteredAfter, counts .. ": entered after its cleanup")
                            T.eq(enter - exit, onStage and 1 or 0, counts)
                            T.eq(alive(s), kept, counts .. ": alive")
                        end
                        -- the rest of the stack, from the top down
                        for i = #model - 1, 1, -1 do
                            director:popScene()
                            T.frame()
                            T.ok(rawequal(director:getRunningScene(), scenes[model[i]]),
                                what .. ": " .. model[i] .. " below")
                        end
                        count = count + 1
                    end
                end
            end
        end
    end
    T.eq(count, 88)
end)

test("transition arguments: defaults, required parts, and a transition is a scene", function()
    local scene = CCScene:create()
    T.ok(CCTransitionFlipX:create(1, scene) ~= nil, "orientation defaults")
    T.ok(CCTransitionFlipY:create(1, scene, kCCTransitionOrientationDownOver) ~= nil)
    T.ok(CCTransitionFade:create(1, scene) ~= nil, "through black")
    T.ok(CCTransitionFade:create(1, scene, ccc3(255, 255, 255)) ~= nil)
    T.raises(function() CCTransitionFade:create(1, scene, nil) end, "error in function 'create'.")
    T.raises(function() CCTransitionFade:create(1, nil) end, "error in function 'create'.")
    T.raises(function() CCTransitionSceneOriented:create(1, scene) end, "error in function 'create'.")
    T.ok(CCTransitionSceneOriented:create(1, scene, kCCTransitionOrientationLeftOver) ~= nil)
    T.ok(CCTransitionScene:create(1, scene) ~= nil)
    T.raises(function() CCTransitionPageTurn:create(1, scene) end, "error in function 'create'.")
    local turn = CCTransitionPageTurn:create(1, scene, true)
    T.eq(tolua.type(turn:actionWithSize(CCSize(4, 4))), "CCActionInterval")
    local fade = CCTransitionFade:create(1, scene)
    fade:setTag(3)
    T.eq(fade:getTag(), 3, "node methods")
    T.eq(fade.actionWithSize, nil, "nothing of its own")
    T.eq(CCTransitionFade.getTag, nil, "static create only")
end)

test("coloured, gradient and multiplexing layers", function()
    local color = CCLayerColor:create(ccc4(10, 20, 30, 40))
    T.eq(color:getContentSize().width, 640)
    T.eq(color:getContentSize().height, 960)
    T.eq(color:getOpacity(), 40)
    local c = color:getColor()
    T.eq(tolua.type(c), "ccColor3B", "a copy")
    color:setColor(ccc3(1, 1, 1))
    T.eq(c.r, 10, "the copy stays")
    color:changeWidthAndHeight(10, 20)
    color:changeWidth(5)
    T.eq(color:getContentSize().width, 5)
    color:changeHeight(6)
    color:setContentSize(CCSize(7, 8))
    T.eq(color:getContentSize().height, 8)
    T.eq(tolua.type(color:getBlendFunc()), "ccBlendFunc")
    T.eq(CCLayerColor:create(ccc4(0, 0, 0, 0), 10, 20):getContentSize().width, 10)
    T.raises(function() CCLayerColor:create(nil) end, "error in function 'create'.")

    local gradient = CCLayerGradient:create(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 128), ccp(0, 1))
    T.eq(gradient:getStartColor().r, 255)
    T.eq(gradient:getEndColor().b, 255)
    T.eq(gradient:getEndOpacity(), 128)
    T.eq(gradient:getVector().y, 1)
    gradient:setStartOpacity(7)
    T.eq(gradient:getStartOpacity(), 7)
    gradient:setCompressedInterpolation(false)
    T.eq(gradient:isCompressedInterpolation(), false)
    T.ok(CCLayerGradient:create() ~= nil)
    T.ok(CCLayerGradient:create(ccc4(0, 0, 0, 0), ccc4(1, 1, 1, 1)) ~= nil)

    local rgba = CCLayerRGBA:new()
    rgba:init()
    rgba.__CCRGBAProtocol__:setOpacity(9)
    T.eq(rgba:getOpacity(), 9)
    local ref = rgba:getColor()
    T.eq(tolua.type(ref), "const ccColor3B")
    rgba:delete()
    T.raises(function() rgba:getOpacity() end, "invalid 'self' in function 'getOpacity'")
    T.ok(CCLayerRGBA:create() ~= nil)

    local first, second = CCLayer:create(), CCLayer:create()
    local multiplex = CCLayerMultiplex:createWithLayer(first)
    multiplex:addLayer(second)
    T.ok(rawequal(first:getParent(), multiplex), "the first shows")
    multiplex:switchTo(1)
    T.ok(rawequal(second:getParent(), multiplex))
    T.eq(first:getParent(), nil)
    multiplex:switchTo(7)
    T.ok(rawequal(second:getParent(), multiplex), "past the end: nothing")
    multiplex:switchToAndReleaseMe(0)
    T.ok(rawequal(first:getParent(), multiplex))
    multiplex:switchTo(1)
    T.eq(first:getParent(), nil, "the emptied slot shows nothing")
    local elsewhere = CCNode:create()
    multiplex:switchTo(0)
    first:removeFromParentAndCleanup(false)
    elsewhere:addChild(first)
    T.raises(function() multiplex:switchTo(0) end, "argument out of range in function 'switchTo'")
    local array = CCArray:create()
    T.raises(function() CCLayerMultiplex:createWithArray(array) end, "argument out of range in function 'createWithArray'")
    array:addObject(CCNode:create())
    T.raises(function() CCLayerMultiplex:createWithArray(array) end, "argument out of range in function 'createWithArray'")
    array:removeAllObjects()
    array:addObject(CCLayer:create())
    array:addObject(CCLayer:create())
    T.eq(CCLayerMultiplex:createWithArray(array):getChildrenCount(), 1)
    T.ok(CCLayerMultiplex:create() ~= nil)
    T.raises(function() CCLayerMultiplex:createWithLayer(nil) end, "error in function 'createWithLayer'.")
end)

test("the clipping node: stencils, threshold, inversion", function()
    local scene = CCScene:create()
    T.runScene(scene)
    local stencil = CCLayerColor:create(ccc4(255, 255, 255, 255), 320, 960)
    local clipper = CCClippingNode:create(stencil)
    T.ok(rawequal(clipper:getStencil(), stencil))
    clipper:addChild(CCLayerColor:create(ccc4(0, 255, 0, 255)))
    scene:addChild(clipper)
    T.frame()
    expectColor(160, 480, 0, 255, 0, "inside the stencil")
    expectColor(480, 480, 0, 0, 0, "outside it")
    clipper:setInverted(true)
    T.eq(clipper:isInverted(), true)
    T.frame()
    expectColor(480, 480, 0, 255, 0, "inverted")
    clipper:setAlphaThreshold(0.5)
    T.near(clipper:getAlphaThreshold(), 0.5)
    T.raises(function() clipper:setStencil(clipper) end, "argument out of range in function 'setStencil'")
    T.raises(function() clipper:setStencil(scene) end, "argument out of range in function 'setStencil'")
    clipper:setStencil(nil)
    T.eq(clipper:getStencil(), nil)
    T.ok(CCClippingNode:create() ~= nil)
    T.frame()
end)

-- A fade around a flip, replacing or pushed over "Y" on "A", "X", "Y"; a
-- timer pushes "C" while both run; Y's exit or cleanup handler, which their
-- end runs, pops, replaces or pops to the root. The stage ends on the scene
-- asked for last, and every scene heard its cleanup once when let go of.
test("a switch from a leaving scene's handler inside the end of a transition into a transition comes after it", function()
    local director = CCDirector:sharedDirector()
    local scheduler = director:getScheduler()
    local scenes, heard, model
    local function scene(name)
        local s = CCScene:create()
        local log = heard
        s:registerScriptHandler(function(event)
            log[#log + 1] = { name, event }
        end)
        scenes[name] = s
        return s
    end
    local actions = {
        pops = function()
            director:popScene()
            model[#model] = nil
        end,
        replaces = function()
            director:replaceScene(scene("Z"))
            model[#model] = "Z"
        end,
        ["pops to the root"] = function()
            director:popToRootScene()
            model = { model[1] }
        end,
    }
    local count = 0
    for _, pushed in ipairs({ false, true }) do
        for actionName, ask in pairs(actions) do
            for _, when in ipairs({ "exit", "cleanup" }) do
                local what = string.format("%s Fade(FlipX(B)), C pushed by a timer, Y's %s handler %s",
                    pushed and "a push of" or "a replace by", when, actionName)
                scenes, heard, model = {}, {}, { "A", "X", "Y" }
                director:popToRootScene()
                T.runScene(scene("A"))
                director:pushScene(scene("X"))
                T.frames(2)
                local y = scene("Y")
                local armed, log = true, heard
                y:registerScriptHandler(function(event)
                    log[#log + 1] = { "Y", event }
                    if armed and event == when then
                        armed = false
                        ask()
                    end
                end)
                director:pushScene(y)
                T.frames(2)
                local nested = CCTransitionFade:create(0.5, CCTransitionFlipX:create(0.5, scene("B")))
                if pushed then
                    director:pushScene(nested)
                    model[#model + 1] = "B"
                else
                    director:replaceScene(nested)
                    model[#model] = "B"
                end
                T.frame()
                local id
                id = scheduler:scheduleScriptFunc(function()
                    scheduler:unscheduleScriptEntry(id)
                    director:pushScene(scene("C"))
                    model[#model + 1] = "C"
                end, 0.1, false)
                T.frames(3, 0.1)
                T.frame(0)
                T.frames(6, 0.2)
                armed = false

                T.ok(rawequal(director:getRunningScene(), scenes[model[#model]]),
                    what .. ": " .. model[#model] .. " is on stage")
                for name, s in pairs(scenes) do
                    local kept = false
                    for _, m in ipairs(model) do
                        kept = kept or m == name
                    end
                    local enter, exit, cleanup = 0, 0, 0
                    for _, e in ipairs(heard) do
                        if e[1] == name then
                            enter = enter + (e[2] == "enter" and 1 or 0)
                            exit = exit + (e[2] == "exit" and 1 or 0)
                            cleanup = cleanup + (e[2] == "cleanup" and 1 or 0)
                        end
                    end
                    local counts = string.format("%s: %s heard enter %d, exit %d, cleanup %d", what, name,
                        enter, exit, cleanup)
                    T.eq(cleanup, kept and 0 or 1, counts)
                    T.eq(enter - exit, name == model[#model] and 1 or 0, counts)
                    T.eq(alive(s), kept, counts .. ": alive")
                end
                count = count + 1
            end
        end
    end
    T.eq(count, 12)
end)

-- Menu opens a pop-up and Back closes it, typed back to back between two
-- frames of 100 ms, six times, with and without a transition: each Back is
-- heard by the pop-up Menu opened, and the title is on stage at the end.
test("a key typed right after the key that opens a pop-up reaches the pop-up", function()
    local director = CCDirector:sharedDirector()
    for _, fade in ipairs({ false, true }) do
        local heard = {}
        local title = CCScene:create()
        local keys = CCLayer:create()
        keys:setKeypadEnabled(true)
        keys:registerScriptKeypadHandler(function(key)
            heard[#heard + 1] = "title:" .. key
            if key == "menuClicked" then
                local popUp = CCScene:create()
                local popUpKeys = CCLayer:create()
                popUpKeys:setKeypadEnabled(true)
                popUpKeys:registerScriptKeypadHandler(function(k)
                    heard[#heard + 1] = "popUp:" .. k
                    if k == "backClicked" then
                        director:popScene()
                    end
                end)
                popUp:addChild(popUpKeys)
                director:pushScene(fade and CCTransitionFade:create(0.3, popUp) or popUp)
            end
        end)
        title:addChild(keys)
        director:popToRootScene()
        T.runScene(title)
        T.frames(2)
        for _ = 1, 6 do
            T.keypad(kTypeMenuClicked)
            T.keypad(kTypeBackClicked)
            T.frames(2, 0.1)
        end
        T.frames(4, 0.2)
        local what = fade and "through a fade" or "at once"
        local wanted = {}
        for _ = 1, 6 do
            wanted[#wanted + 1] = "title:menuClicked popUp:backClicked"
        end
        T.eq(table.concat(heard, " "), table.concat(wanted, " "), what)
        T.ok(rawequal(director:getRunningScene(), title), what .. ": the title on stage")
    end
end)
