-- Every function of the scheduler, action, animation, label and menu
-- classes answers bad arguments with a result or a script error, never a
-- crash. For each function the sweep first finds an argument list that
-- passes the checks (each argument error names the type the failing place
-- expects), then puts a bad value into each place in turn, and finally runs
-- the object it called on for a few frames, so that a bad value stored now
-- and used later shows too.

local T = testkit

local dir = T.tempdir()
local IMG = T.solidPng(dir .. "red.png", 8, 8, 255, 0, 0)

local scene = CCScene:create()
T.runScene(scene)

local function animation()
    local a = CCAnimation:create()
    a:addSpriteFrameWithFileName(IMG)
    return a
end

local function spriteFrame()
    return tolua.cast(animation():getFrames():objectAtIndex(0), "CCAnimationFrame"):getSpriteFrame()
end

local function moveBy()
    return CCMoveBy:create(0.05, ccp(1, 1))
end

-- A value of each script type, by the name a failing check expects.
local make = {
    ["number"] = function() return 1 end,
    ["string"] = function() return IMG end,
    ["boolean"] = function() return true end,
    ["[not function]"] = function() return function() end end,
    ["CCPoint"] = function() return ccp(1, 1) end,
    ["CCSize"] = function() return CCSize(2, 2) end,
    ["CCRect"] = function() return CCRect(0, 0, 4, 4) end,
    ["ccColor3B"] = function() return ccc3(10, 20, 30) end,
    ["ccBlendFunc"] = function() return ccBlendFunc() end,
    ["ccVertex3F"] = function() return vertex3(1, 2, 3) end,
    ["ccQuad3"] = function() return ccQuad3() end,
    ["ccBezierConfig"] = function() return ccBezierConfig() end,
    ["CCObject"] = function() return CCNode:create() end,
    ["CCNode"] = function() return CCNode:create() end,
    ["CCSprite"] = function() return CCSprite:create() end,
    ["CCMenuItem"] = function() return CCMenuItem:create() end,
    ["CCArray"] = function() return CCArray:create() end,
    ["CCDictionary"] = function() return CCDictionary:create() end,
    ["CCAction"] = moveBy,
    ["CCFiniteTimeAction"] = moveBy,
    ["CCActionInterval"] = moveBy,
    ["CCAnimation"] = animation,
    ["CCSpriteFrame"] = spriteFrame,
    ["CCPointArray"] = function()
        local a = CCPointArray:create(0)
        a:addControlPoint(ccp(0, 0))
        a:addControlPoint(ccp(10, 10))
        return a
    end,
    ["CCTexture2D"] = function() return CCMotionStreak:create(1, 1, 1, ccc3(1, 1, 1), IMG):getTexture() end,
    ["CCTextureAtlas"] = function() return CCAtlasNode:create(IMG, 2, 2, 4):getTextureAtlas() end,
    ["CCSet"] = function()
        local manager = CCNode:create():getActionManager()
        local set = manager:pauseAllRunningActions()
        manager:resumeTargets(set)
        return set
    end,
}

-- Types of which no script value exists take nil only.
local NIL = {}
for _, name in ipairs({ "CCZone", "Tile", "std::vector<CCPoint*>" }) do
    make[name] = function() return NIL end
end

local function valueFor(typeName)
    local maker = make[typeName] or make[typeName:gsub("^const ", "")]
    return maker and maker()
end

-- Wrong values beyond the kit's own: objects of other kinds, dead objects,
-- arrays of the wrong elements, extreme records.
-- Objects of each kind that have died: their script values are empty.
local deads = {}
for name, maker in pairs(make) do
    local value = maker()
    if type(value) == "userdata" and pcall(CCObject.retainCount, value) then
        deads[#deads + 1] = value
    end
end
local dead = CCNode:create()
T.drain()

local function extraBadValues()
    local strings = CCArray:create()
    strings:addObject(CCString:create("not an action"))
    local nodes = CCArray:create()
    nodes:addObject(CCNode:create())
    local integers = CCArray:create()
    integers:addObject(CCInteger:create(2))
    integers:addObject(CCInteger:create(-1))
    local actions = CCArray:create()
    actions:addObject(moveBy())
    actions:addObject(CCString:create("between"))
    actions:addObject(moveBy())
    return {
        CCString:create("text"), CCNode:create(), moveBy(), strings, nodes, integers, actions, CCArray:create(),
        CCSize(1e30, 1e30), CCSize(-5, 0 / 0), ccp(0 / 0, 1e30), ccp(-1e9, 1e9), CCRect(0 / 0, 0, -1, 1e30),
        CCPointArray:create(0), animation(), CCMenuItem:create(), dead, unpack(deads)
    }
end

local classes = {
    "CCTimer", "CCScheduler", "CCAction", "CCFiniteTimeAction", "CCActionInterval", "CCSpeed", "CCFollow",
    "CCSequence", "CCRepeat", "CCRepeatForever", "CCSpawn", "CCRotateTo", "CCRotateBy", "CCMoveTo", "CCMoveBy",
    "CCSkewTo", "CCSkewBy", "CCJumpBy", "CCJumpTo", "ccBezierConfig", "CCBezierBy", "CCBezierTo", "CCScaleTo",
    "CCScaleBy", "CCBlink", "CCFadeIn", "CCFadeOut", "CCFadeTo", "CCTintTo", "CCTintBy", "CCDelayTime",
    "CCReverseTime", "CCAnimate", "CCTargetedAction", "CCActionInstant", "CCShow", "CCHide", "CCToggleVisibility",
    "CCFlipX", "CCFlipY", "CCPlace", "CCCallFunc", "CCCallFuncN", "CCActionCamera", "CCOrbitCamera",
    "CCPointArray", "CCCardinalSplineTo", "CCCardinalSplineBy", "CCCatmullRomTo", "CCCatmullRomBy",
    "CCActionEase", "CCEaseRateAction", "CCEaseIn", "CCEaseOut", "CCEaseInOut", "CCEaseExponentialIn",
    "CCEaseExponentialOut", "CCEaseExponentialInOut", "CCEaseSineIn", "CCEaseSineOut", "CCEaseSineInOut",
    "CCEaseElastic", "CCEaseElasticIn", "CCEaseElasticOut", "CCEaseElasticInOut", "CCEaseBounce",
    "CCEaseBounceIn", "CCEaseBounceOut", "CCEaseBounceInOut", "CCEaseBackIn", "CCEaseBackOut", "CCEaseBackInOut",
    "CCGridAction", "CCAccelDeccelAmplitude", "CCGrid3DAction", "CCTiledGrid3DAction", "CCAccelAmplitude",
    "CCDeccelAmplitude", "CCStopGrid", "CCReuseGrid", "CCWaves3D", "CCFlipX3D", "CCFlipY3D", "CCLens3D",
    "CCRipple3D", "CCShaky3D", "CCLiquid", "CCWaves", "CCTwirl", "CCPageTurn3D", "CCProgressTo",
    "CCProgressFromTo", "CCShakyTiles3D", "CCShatteredTiles3D", "CCShuffleTiles", "CCFadeOutTRTiles",
    "CCFadeOutBLTiles", "CCFadeOutUpTiles", "CCFadeOutDownTiles", "CCTurnOffTiles", "CCWavesTiles3D",
    "CCJumpTiles3D", "CCSplitRows", "CCSplitCols", "CCActionManager", "CCMotionStreak", "CCAnimationFrame",
    "CCAnimation", "CCAnimationCache", "CCAtlasNode", "CCCamera", "CCLabelAtlas", "CCLabelBMFont", "CCLabelTTF",
    "CCMenu", "CCMenuItem", "CCMenuItemLabel", "CCMenuItemAtlasFont", "CCMenuItemFont", "CCMenuItemSprite",
    "CCMenuItemImage", "CCMenuItemToggle", "CCParallaxNode",
}

-- Objects of classes that cannot make themselves from a script, or whose
-- own create needs more than the sweep finds.
local instances = {
    CCTimer = function() return CCTimer:timerWithScriptHandler(function() end, 0.01) end,
    CCScheduler = function() return CCDirector:sharedDirector():getScheduler() end,
    CCAction = moveBy,
    CCFiniteTimeAction = moveBy,
    CCActionInterval = moveBy,
    CCActionInstant = function() return CCShow:create() end,
    CCActionCamera = function() return CCOrbitCamera:create(0.05, 1, 0, 0, 90, 0, 0) end,
    CCGrid3DAction = function() return CCWaves3D:create(0.05, CCSize(2, 2), 1, 1) end,
    CCTiledGrid3DAction = function() return CCShakyTiles3D:create(0.05, CCSize(2, 2), 1, true) end,
    CCAnimationFrame = function() return CCAnimationFrame:new_local() end,
    CCAnimationCache = function() return CCAnimationCache:sharedAnimationCache() end,
    CCCamera = function() return CCCamera:new_local() end,
    ccBezierConfig = function() return ccBezierConfig() end,
    CCLabelBMFont = function() return CCLabelBMFont:create() end,
    CCLabelTTF = function() return CCLabelTTF:create("label", "Arial", 12) end,
    CCMenuItemFont = function() return CCMenuItemFont:create("font") end,
    CCSequence = function() return CCSequence:createWithTwoActions(moveBy(), moveBy()) end,
    CCSpawn = function() return CCSpawn:createWithTwoActions(moveBy(), moveBy()) end,
    CCActionManager = function()
        local node = CCNode:create()
        return node.getActionManager and node:getActionManager() or nil
    end,
}

-- Copies belong to the caller.
local function releaseCopy(what, result)
    if what and (what:find("%.copy$") or what:find("%.copyWithZone$")) and result then
        result:release()
    end
end

-- Finds arguments that pass the checks of fn called on self; returns them
-- (and whether the call ran), or nil when self is refused.
local function discover(fn, self, what)
    local args = { n = 0 }
    for _ = 1, 12 do
        local ok, err = pcall(fn, self, unpack(args, 1, args.n))
        if ok then
            releaseCopy(what, err)
            return args
        end
        local pos, expected = tostring(err):match("argument #(%d+) is '[^']*'; '([^']*)' expected")
        if not pos then
            return args -- a check beyond the types (a range, a guard)
        end
        pos = tonumber(pos) - 1
        if pos == 0 then
            return nil
        end
        if expected == "value" then
            return args -- only nil stands for that type, and nil is refused
        elseif expected == "[no object]" then
            args.n = pos - 1
        else
            local value = valueFor(expected)
            T.ok(value ~= nil, (what or "?") .. ": a value of type " .. expected .. " for " .. tostring(err))
            if value == NIL then
                value = nil
            end
            args[pos] = value
            args.n = math.max(args.n, pos)
        end
    end
    return args
end

local function makeInstance(name)
    local class = _G[name]
    if instances[name] then
        return instances[name]()
    end
    local create = rawget(class, "create")
    if create then
        local args = discover(create, class)
        local ok, obj = pcall(create, class, unpack(args or {}, 1, args and args.n or 0))
        if ok and obj then
            return obj
        end
    end
    return nil
end

-- Runs what the sweep left behind: nodes shown for two frames, actions run
-- on a shown sprite.
local function exercise(obj)
    local shown
    if type(obj) == "userdata" then
        pcall(function()
            if pcall(CCNode.getParent, obj) then
                if obj:getParent() == nil then
                    scene:addChild(obj)
                    shown = obj
                end
            elseif pcall(CCAction.isDone, obj) then
                shown = CCSprite:create()
                scene:addChild(shown)
                shown:runAction(obj)
            end
        end)
    end
    T.frame()
    T.frame()
    if shown then
        pcall(CCNode.removeFromParentAndCleanup, shown, true)
    end
end

test("every function of these classes answers bad arguments with a result or a script error", function()
    local calls, raised, functions = 0, 0, 0
    local previous = {}
    local badValues = {}
    for _, v in ipairs(T.badValues) do
        badValues[#badValues + 1] = v
    end
    for _, name in ipairs(classes) do
        local class = _G[name]
        T.ok(type(class) == "table", name .. " has a class table")
        local names = T.functionNames(class, { delete = true, new = true })
        for _, fname in ipairs(names) do
            functions = functions + 1
            local fn = class[fname]
            local extras = extraBadValues()
            local obj = makeInstance(name)
            local what = name .. "." .. fname
            local self, args = class, discover(fn, class, what)
            if not args and obj then
                self, args = obj, discover(fn, obj, what)
            end
            if args then
                for place = 1, args.n + 1 do
                    local values = {}
                    for _, v in ipairs(badValues) do
                        values[#values + 1] = v
                    end
                    for _, v in ipairs(extras) do
                        values[#values + 1] = v
                    end
                    for _, v in ipairs(values) do
                        local list = { n = math.max(args.n, place) }
                        for i = 1, args.n do
                            list[i] = args[i]
                        end
                        list[place] = v
                        calls = calls + 1
                        local ok, result = pcall(fn, self, unpack(list, 1, list.n))
                        if not ok then
                            raised = raised + 1
                        else
                            releaseCopy(what, result)
                        end
                    end
                end
                -- a refused self never reaches native code
                for _, bad in ipairs({ false, 0, "self", CCString:create("other") }) do
                    calls = calls + 1
                    T.ok(not pcall(fn, bad, unpack(args, 1, args.n)), what .. " refuses a bad self")
                    raised = raised + 1
                end
                -- nor does one that died (unless something still holds it)
                if previous[name] then
                    calls = calls + 1
                    if not pcall(fn, previous[name], unpack(args, 1, args.n)) then
                        raised = raised + 1
                    end
                end
            end
            exercise(obj)
            previous[name] = obj
            dead = CCNode:create()
            T.drain()
        end
    end
    CCDirector:sharedDirector():getScheduler():setTimeScale(1)
    T.ok(functions > 500, "functions swept: " .. functions)
    T.ok(raised > 0 and raised < calls, "some calls raised")
end)
