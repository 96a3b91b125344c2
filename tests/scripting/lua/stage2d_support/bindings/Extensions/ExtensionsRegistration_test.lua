-- driver: Stage2d only
-- What opening the extension library registers, against the library's
-- table. The engine library is open first and the extension library is
-- opened here, as the client's start-up does, so that what the opener adds
-- can be told from what was there.

local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local expected = dofile(here .. "ExtensionsRegistry.lua")
local engine = dofile(here .. "../Stage2dRegistry.lua")
local registry = debug.getregistry()

-- the classes both libraries register, and what the engine library left
local SHARED = { "CCScale9Sprite", "CCControl", "CCControlButton", "CCEditBox", "CCEditBoxImpl", "CCEditBoxDelegate" }
local engineClass = {}
for _, c in ipairs(engine.classes) do
    engineClass[c[1]] = { base = c[2], collected = c[3] }
end
local engineCollector = {}
for _, name in ipairs(SHARED) do
    engineCollector[name] = rawget(_G[name], ".collector")
end

local globalsBefore = {}
for name, value in pairs(_G) do
    globalsBefore[name] = value
end
local opened, stackChange = T.openExtensions()
local globalsAfter = {}
for name, value in pairs(_G) do
    globalsAfter[name] = value
end

-- Handler objects are owned by the script objects layouts bind them to: a
-- collector that lets go of that reference keeps them alive while a control
-- still calls them (the table gives them none).
local MENDED_COLLECTORS = { CCControlEventHandler = true, CCLuaControlEventHandler = true }

-- the names a class table answers to, with their value types (fields by
-- their accessors)
local function shape(class)
    local s = {}
    for name, value in pairs(class) do
        s[name] = type(value)
    end
    for name in pairs(rawget(class, ".get") or {}) do
        s[".get " .. name] = true
    end
    return s
end

test("the opener answers 1 and leaves the stack as it found it", function()
    T.eq(opened, 1)
    T.eq(stackChange, 0)
end)

test("the type names are the classes and the names used as bases, arguments and results", function()
    T.eq(#expected.classes, 102)
    T.eq(#expected.otherTypes, 30)
    local names = {}
    for _, c in ipairs(expected.classes) do
        names[#names + 1] = c[1]
    end
    for _, name in ipairs(expected.otherTypes) do
        names[#names + 1] = name
    end
    for _, name in ipairs(names) do
        T.ok(type(registry[name]) == "table", "type " .. name .. " is registered")
        T.ok(type(registry["const " .. name]) == "table", "its read-only twin " .. name .. " too")
    end
    for _, name in ipairs(expected.classless) do
        T.eq(rawget(_G, name), nil, name .. " has no class table")
    end
end)

test("every class has its class table, script base and collector; a shared class keeps the engine's collector unless it brings one", function()
    for _, c in ipairs(expected.classes) do
        local name, base, collected = c[1], c[2], c[3]
        local shared = engineClass[name]
        T.checkClass(name, base, collected or MENDED_COLLECTORS[name] or (shared ~= nil and shared.collected))
    end
    -- the engine's own collector, where the extension library brings none
    for _, name in ipairs({ "CCScale9Sprite", "CCControl", "CCControlButton" }) do
        T.ok(rawequal(rawget(_G[name], ".collector"), engineCollector[name]), name .. " keeps the engine's collector")
    end
    T.ok(not rawequal(rawget(CCEditBox, ".collector"), engineCollector.CCEditBox), "CCEditBox has the extension's")
end)

test("script bases decide the checks, and a second registration only adds to them", function()
    local cases = {
        -- value, type checked, passes
        { "CCObjectRef", "CCObject", false },
        { "CCScale9Sprite", "CCNode", true },
        { "CCScale9Sprite", "CCNodeRGBA", true },
        { "CCControl", "CCLayerRGBA", true },
        { "CCControlButton", "CCLayerRGBA", true },
        { "CCEditBox", "CCControl", true },
        { "CCTableViewCell", "CCSortableObject", false },
        { "CCLuaTableView", "CCScrollView", true },
        { "CCLuaTableView", "CCTableViewDataSource", false },
        { "CCLuaRichLabelDelegate", "CCRichLabelDelegate", true },
        { "CCValueColor", "CCValue", true },
        { "CCValue", "CCObject", false },
        { "CCValueManager", "CCObject", true },
        { "CCATKeyFrame", "CCATrack", true },
        { "CCAABezier3", "CCAAffecter", true },
        { "CCATimeLine", "CCNotificationCenter", true },
        { "CCNodeClass", "CCCustomClass", true },
        { "LuaHttpRequest", "CCObject", true },
        { "CCLuaControlEventHandler", "CCControlEventHandler", true },
    }
    for _, case in ipairs(cases) do
        local super = registry.tolua_super[registry[case[1]]]
        T.eq(super ~= nil and super[case[2]] == true, case[3], case[1] .. " as " .. case[2])
    end
end)

test("the opener adds the class tables and the constants to the global table, nothing else", function()
    local constant = {}
    for _, c in ipairs(expected.constants) do
        constant[c[1]] = c[2]
    end
    local class = {}
    for _, c in ipairs(expected.classes) do
        class[c[1]] = true
    end
    for name in pairs(globalsAfter) do
        if globalsBefore[name] == nil then
            T.ok(class[name] or constant[name] ~= nil, "new global " .. tostring(name) .. " is a class or a constant")
        end
    end
    T.eq(#expected.constants, 49)
    for _, c in ipairs(expected.constants) do
        T.eq(rawget(_G, c[1]), c[2], c[1])
    end
    -- the request kinds are fields of the request class only
    for _, c in ipairs(expected.requestKinds) do
        T.eq(rawget(CCHttpRequest, c[1]), c[2], "CCHttpRequest." .. c[1])
        T.eq(rawget(_G, c[1]), nil, c[1] .. " is not global")
    end
end)

test("the names each class registers", function()
    -- distinct names: functions, constructors and fields (overloads share a
    -- name); shared classes count both libraries' names
    local COUNTS = {
        CCCustomClass = 2, CCObjectRef = 5, CCScale9Sprite = 35, CCControl = 30, CCControlEventHandler = 2,
        CCControlButton = 60, CCEditBox = 39, CCEditBoxImpl = 0, CCEditBoxDelegate = 0, CCScrollViewDelegate = 0,
        CCScrollView = 46, CCSortableObject = 0, CCArrayForObjectSorting = 5, CCTableViewCell = 5, CCTableView = 20,
        CCLuaTableView = 14, CCDrawNode = 13, CCRichLabelDelegate = 1, CCLuaRichLabelDelegate = 3, CCRichLabel = 23,
        CCWin = 5, CCModel = 19, CCModelComponent = 11, CCModelManager = 13, CCMUIComponent = 2,
        CCMScriptComponent = 2, CCValue = 12, CCValueManager = 14, CCValueInt = 4, CCValueUInt = 4, CCValueChar = 4,
        CCValueUChar = 4, CCValueShort = 4, CCValueUShort = 4, CCValueFloat = 4, CCValueBool = 4, CCValueString = 4,
        CCValuePoint = 4, CCValueSize = 4, CCValueRect = 4, CCValueColor = 8, CCNodeManager = 10, CCNodeClass = 1,
        CCATimeLine = 59, CCATimeLineClass = 1, CCATimeLineManager = 18, CCATrack = 14, CCAKeyFrame = 5,
        CCATKeyFrameBase = 8, CCATKeyFrame = 6, CCATStepValue = 0, CCAAffecter = 1, CCAAContainer = 10,
        CCAAScale = 3, CCAADelta = 2, CCAAOffset = 4, CCAAMul = 4, CCAAAffecterProp = 2, CCAAOffsetOffset = 1,
        CCAAMulMul = 1, CCAAScaleScale = 1, CCAANodeTransformPos = 3, CCAANodeProp = 2, CCAANodePos = 1,
        CCAANodePosX = 1, CCAANodePosY = 1, CCAANodeRotation = 1, CCAANodeRotationX = 1, CCAANodeRotationY = 1,
        CCAANodeScale = 1, CCAANodeScaleX = 1, CCAANodeScaleY = 1, CCAANodeSkewX = 1, CCAANodeSkewY = 1,
        CCAANodeVisible = 1, CCAANodeOpacity = 1, CCAASpriteFrame = 3, CCAALuaHandler = 7, CCAAMath = 2,
        CCAAMath2 = 3, CCAACircle = 0, CCAABezier = 5, CCAABezier2 = 3, CCAABezier3 = 3, CCABinder = 3,
        CCABNode = 5, CCABSound = 5, CCACreater = 5, CCACNode = 6, CCACSound = 11, CCLReader = 0,
        CCShatteredSprite = 9, CCOutlineSprite = 7, CCRopeSprite = 5, CCScreenBorder = 7,
        CCLuaControlEventHandler = 2, CCLuaScrollViewDelegate = 3, CCEncode = 5, CCHttpClient = 3,
        CCHttpRequest = 10, LuaHttpRequest = 5, CCHttpResponse = 15,
    }
    local events = shape(CCEditBoxImpl)
    for name, count in pairs(COUNTS) do
        local n = 0
        for key, kind in pairs(shape(_G[name])) do
            if key ~= ".collector" and (kind == "function" or kind == true) and not events[key] then
                n = n + 1
            end
        end
        T.eq(n, count, name)
    end
end)

test("opening the library again changes nothing scripts can see", function()
    local before = {}
    for _, c in ipairs(expected.classes) do
        before[c[1]] = { shape = shape(_G[c[1]]), parent = getmetatable(_G[c[1]]) }
    end
    local constants = {}
    for _, c in ipairs(expected.constants) do
        constants[c[1]] = rawget(_G, c[1])
    end
    local result, change = T.openExtensions()
    T.eq(result, 1)
    T.eq(change, 0)
    for _, c in ipairs(expected.classes) do
        local now = shape(_G[c[1]])
        for key, kind in pairs(before[c[1]].shape) do
            T.eq(now[key], kind, c[1] .. "." .. key)
        end
        for key in pairs(now) do
            T.ok(before[c[1]].shape[key] ~= nil, c[1] .. "." .. key .. " is not new")
        end
        T.ok(rawequal(getmetatable(_G[c[1]]), before[c[1]].parent), c[1] .. " keeps its script base")
    end
    for name, value in pairs(constants) do
        T.eq(rawget(_G, name), value, name)
    end
    -- and objects made before still work
    local value = CCValueInt:new_local(7)
    T.eq(value.m_value, 7)
end)
