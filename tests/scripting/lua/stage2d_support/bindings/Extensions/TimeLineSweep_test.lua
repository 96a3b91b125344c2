-- Every function of the time-line, track, affecter, binder, creater,
-- extended-node, script-delegate, encoding and HTTP classes, called with
-- nil and wrong values in each place, with a live object, with the class
-- table and with false and a dead object as self: each call returns or
-- raises a script error, never a crash (the suite runs under ASan and
-- UBSan). "new" and "delete" are left out (what they make lives until
-- deleted), and so are the calls that end what the others use (purges and
-- the HTTP client's end), the functions that hand the script a value of its
-- own, and those that play or stop time lines on the shared manager.

local T = testkit

local files = T.tempdir()
CCFileUtils:sharedFileUtils():setSearchPaths({ files })
T.writefile(files .. "anim/a.xml", [[<Root fps="10"><TimeLine duration="10"><Binder><Node/></Binder>
  <Creaters><Node name="n"/><Sound name="s"/></Creaters></TimeLine></Root>]])
local image = files .. "tile.png"
T.ok(T.writePNG(image, 16, 16, 200, 100, 50, 255), "image written")

local SKIP = { new = true, delete = true, PurgeSharedManager = true, destroyInstance = true,
    GetInterpolationValue = true, Play = true, Stop = true, RunTimeLine = true, StopTimeLine = true,
    PlayTimeLine = true, send = true }

local function keyFrames()
    local track = CCATKeyFrame:Create(EValueType_Float)
    track:AddKeyFrameFromString(0, "0")
    track:AddKeyFrameFromString(1, "1")
    return track
end

-- objects kept for the records of theirs a sweep uses
local held = {}

-- class name -> a function making a live object of it
local makers = {
    CCATimeLine = function()
        local line = CCATimeLine:Create()
        line:AddTrack(keyFrames())
        line:CreateChild()
        return line
    end,
    CCATimeLineClass = function() return CCATimeLineManager:SharedManager():CreateTimeLineClass("anim/a") end,
    CCATimeLineManager = function() return CCATimeLineManager:Create() end,
    CCATrack = function() return CCATrack:new_local() end,
    CCAKeyFrame = function()
        local track = keyFrames()
        track:retain()
        held[#held + 1] = track
        return track:GetKeyFrame(0)
    end,
    CCATKeyFrameBase = keyFrames,
    CCATKeyFrame = keyFrames,
    CCAAffecter = function() return CCAAScale:Create() end,
    CCAAContainer = function() return CCAAContainer:Create() end,
    CCAAScale = function() return CCAAScale:Create() end,
    CCAADelta = function() return CCAADelta:Create() end,
    CCAAOffset = function() return CCAAOffset:Create() end,
    CCAAMul = function() return CCAAMul:Create() end,
    CCAAAffecterProp = function() return CCAAOffsetOffset:Create(CCAAOffset:Create()) end,
    CCAAOffsetOffset = function() return CCAAOffsetOffset:Create(CCAAOffset:Create()) end,
    CCAAMulMul = function() return CCAAMulMul:Create(CCAAMul:Create()) end,
    CCAAScaleScale = function() return CCAAScaleScale:Create(CCAAScale:Create()) end,
    CCAANodeTransformPos = function() return CCAANodeTransformPos:Create(CCNode:create()) end,
    CCAANodeProp = function() return CCAANodePos:Create(CCNode:create()) end,
    CCAANodePos = function() return CCAANodePos:Create(CCNode:create()) end,
    CCAANodeOpacity = function() return CCAANodeOpacity:Create(CCLayerColor:create(ccc4(0, 0, 0, 255))) end,
    CCAASpriteFrame = function() return CCAASpriteFrame:Create(CCSprite:create(image)) end,
    CCAALuaHandler = function() return CCAALuaHandler:Create(function() end) end,
    CCAAMath = function() return CCAAMath:Create("sin") end,
    CCAAMath2 = function() return CCAAMath2:Create("sin", "cos") end,
    CCAABezier = function() return CCAABezier:Create() end,
    CCAABezier2 = function() return CCAABezier2:Create() end,
    CCAABezier3 = function() return CCAABezier3:Create() end,
    CCABinder = function() return CCABNode:Create(CCNode:create()) end,
    CCABNode = function() return CCABNode:Create(CCNode:create()) end,
    CCABSound = function() return CCABSound:Create() end,
    CCACreater = function()
        return CCATimeLineManager:SharedManager():CreateTimeLine("anim/a"):GetCreaterByName("n")
    end,
    CCACNode = function()
        local line = CCATimeLineManager:SharedManager():CreateTimeLine("anim/a")
        return tolua.cast(line:GetCreaterByName("n"), "CCACNode")
    end,
    CCACSound = function()
        local line = CCATimeLineManager:SharedManager():CreateTimeLine("anim/a")
        return tolua.cast(line:GetCreaterByName("s"), "CCACSound")
    end,
    CCShatteredSprite = function() return CCShatteredSprite:createWithSprite(CCSprite:create(image), 2, 2, 1, 1, true) end,
    CCOutlineSprite = function() return CCOutlineSprite:create() end,
    CCRopeSprite = function() return CCRopeSprite:create(2, 100, 4, nil) end,
    CCScreenBorder = function() return CCScreenBorder:create() end,
    CCLuaScrollViewDelegate = function() return CCLuaScrollViewDelegate:new_local(function() end, function() end) end,
    CCEncode = function() return CCEncode end,
    CCHttpClient = function() return CCHttpClient:getInstance() end,
    CCHttpRequest = function() return CCHttpRequest:new_local() end,
    LuaHttpRequest = function() return LuaHttpRequest:new_local() end,
    CCHttpResponse = function() return CCHttpResponse:new_local(CCHttpRequest:new_local()) end,
}

-- Script values of the wrong class in each place as well.
local function withWrongKinds(fn)
    local node = CCNode:create()
    node:retain()
    local ok, err = pcall(T.withBadValues, { node, CCValueInt:new_local(1), CCValuePoint:new_local(1, 2),
        CCPoint(1, 2), CCAAScale:Create(), CCATimeLine:Create() }, fn)
    node:release()
    if not ok then
        error(err, 0)
    end
end

test("nil and wrong values in every place give results or script errors", function() withWrongKinds(function()
    local scene = CCScene:create()
    T.runScene(scene)
    local swept = 0
    for name, make in pairs(makers) do
        local object = make()
        T.ok(object ~= nil, name .. " made")
        if type(object) == "userdata" and object.retain then
            object:retain()
        end
        T.sweepClass(_G[name], object, 4, SKIP)
        if type(object) == "userdata" and object.release and tolua.type(object) ~= "CCHttpClient" then
            pcall(object.release, object)
        end
        swept = swept + 1
        T.frame()
    end
    T.eq(swept, 44)
    for _, object in ipairs(held) do
        object:release()
    end
    -- the calls left out, on objects of their own
    local line = CCATimeLine:Create()
    local manager = CCATimeLineManager:Create()
    for _, args in ipairs(T.badArgs(3)) do
        pcall(line.Play, line, unpack(args, 1, args.n))
        pcall(line.Stop, line, unpack(args, 1, args.n))
        pcall(manager.RunTimeLine, manager, unpack(args, 1, args.n))
        pcall(manager.StopTimeLine, manager, unpack(args, 1, args.n))
        pcall(manager.PlayTimeLine, manager, unpack(args, 1, args.n))
        local ok, value = pcall(CCATKeyFrame.GetInterpolationValue, keyFrames(), unpack(args, 1, args.n))
        if ok and value and not rawequal(value, args[2]) then
            value:delete()
        end
    end
    T.frame()
    -- classes scripts cannot make an object of: false as self only
    for _, name in ipairs({ "CCATStepValue", "CCAACircle", "CCLReader", "CCLuaControlEventHandler" }) do
        local names = T.functionNames(_G[name], SKIP)
        local calls, raised = T.sweep(_G[name], names, 2, false)
        T.eq(raised, calls, name .. ": calls with a false self that raised")
    end
end) end)

test("a dead object as self is refused by every method", function()
    for _, name in ipairs({ "CCATimeLine", "CCATKeyFrame", "CCAAContainer", "CCAAOffset", "CCAANodePos",
        "CCAALuaHandler", "CCABNode", "CCABSound", "CCOutlineSprite", "CCRopeSprite",
        "CCScreenBorder" }) do
        local object = makers[name]()
        T.drain()
        local names = T.functionNames(_G[name], SKIP)
        for _, method in ipairs(names) do
            T.ok(not pcall(object[method], object), name .. ":" .. method .. " on a dead object")
        end
    end
    -- a key-frame record its track dropped
    local track = keyFrames()
    track:retain()
    local frame = track:GetKeyFrame(0)
    track:RemoveAllKeyFrame()
    for _, method in ipairs(T.functionNames(CCAKeyFrame)) do
        T.ok(not pcall(frame[method], frame), "CCAKeyFrame:" .. method .. " on a dropped record")
    end
    track:release()
end)
