-- Every function of the extension library's classes bound so far, called
-- with nil and wrong values in each place, with a live object, with the
-- class table, with false and with a dead object as self: each call returns
-- or raises a script error, never a crash (the suite runs under ASan and
-- UBSan). "new" is left out (what it makes lives until deleted), and so are
-- "delete" and the purges of shared managers, which end what other calls
-- use; the functions that hand the script a value of its own are swept
-- apart, deleting what they give.

local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
local files = T.tempdir()
CCFileUtils:sharedFileUtils():setSearchPaths({ files, here .. "../../" })
package.path = here .. "../../?.lua;" .. package.path
T.writefile(files .. "farm.xml", [[<Root><Model name="farm"/></Root>]])
local panel = files .. "panel.png"
T.ok(T.writePNG(panel, 30, 20, 200, 200, 200, 255), "image written")

local SKIP = { new = true, delete = true, PurgeSharedManager = true }
local OWNED = { Copy = true, Clone = true, CreateValue = true, CreateValueFromString = true }
for name in pairs(OWNED) do
    SKIP[name] = true
end

-- The widgets layout's handler object, held by its layer.
local function handlerObject(scene)
    local node = CCNodeManager:SharedManager():CreateNode("layouts/widgets", scene, CCNode:create())
    scene:addChild(node)
    for name, value in pairs(tolua.getpeer(node)) do
        if type(name) == "string" and name:find("^__event_handler_") then
            return value
        end
    end
end

-- class name -> a function making a live object of it
local function makers(scene)
    local feeder = CCLuaTableView:create()
    feeder:SetCellTemplate("layouts/rows/row")
    feeder:SetCellNum(2)
    feeder:setViewSize(CCSize(100, 100))
    feeder:SetCellSize(100, 40)
    scene:addChild(feeder)
    feeder:reloadData()
    return {
        CCCustomClass = function() return CCNodeManager:SharedManager():CreateNodeClass("layouts/rows/row") end,
        CCObjectRef = function() return CCObjectRef:new_local(CCNode:create()) end,
        CCScale9Sprite = function() return CCScale9Sprite:create(panel) end,
        CCControl = function() return CCControlButton:create("a", "Arial", 12) end,
        CCControlEventHandler = function() return handlerObject(scene) end,
        CCControlButton = function() return CCControlButton:create(CCScale9Sprite:create(panel)) end,
        CCEditBox = function() return CCEditBox:create(CCSize(100, 30), CCScale9Sprite:create(panel)) end,
        CCScrollView = function() return CCScrollView:create() end,
        CCTableViewCell = function() return feeder:cellAtIndex(0) end,
        CCTableView = function() return CCTableView:create(feeder:getDataSource(), CCSize(100, 100)) end,
        CCLuaTableView = function() return feeder end,
        CCDrawNode = function() return CCDrawNode:create() end,
        CCRichLabelDelegate = function() return CCLuaRichLabelDelegate:new_local(function() end) end,
        CCLuaRichLabelDelegate = function() return CCLuaRichLabelDelegate:new_local(function() end) end,
        CCRichLabel = function() return CCRichLabel:create() end,
        CCWin = function() return CCWin:create() end,
        CCModel = function() return CCModelManager:SharedManager():CreateModel("farm") end,
        CCModelComponent = function() return CCMUIComponent:create("layouts/rows/row") end,
        CCModelManager = function() return CCModelManager:SharedManager() end,
        CCMUIComponent = function() return CCMUIComponent:create("layouts/rows/row") end,
        CCMScriptComponent = function() return CCMScriptComponent:create("models.Unit") end,
        CCValue = function() return CCValueRect:new_local(1, 2, 3, 4) end,
        CCValueManager = function() return CCValueManager:CreateDefault() end,
        CCValueInt = function() return CCValueInt:new_local(1) end,
        CCValueUInt = function() return CCValueUInt:new_local(1) end,
        CCValueChar = function() return CCValueChar:new_local(1) end,
        CCValueUChar = function() return CCValueUChar:new_local(1) end,
        CCValueShort = function() return CCValueShort:new_local(1) end,
        CCValueUShort = function() return CCValueUShort:new_local(1) end,
        CCValueFloat = function() return CCValueFloat:new_local(1) end,
        CCValueBool = function() return CCValueBool:new_local(true) end,
        CCValueString = function() return CCValueString:new_local("a") end,
        CCValuePoint = function() return CCValuePoint:new_local(1, 2) end,
        CCValueSize = function() return CCValueSize:new_local(1, 2) end,
        CCValueRect = function() return CCValueRect:new_local(1, 2, 3, 4) end,
        CCValueColor = function() return CCValueColor:new_local(1, 2, 3) end,
        CCNodeManager = function() return CCNodeManager:Create() end,
        CCNodeClass = function() return CCNodeManager:SharedManager():CreateNodeClass("layouts/rows/row") end,
    }
end

-- Script values of the wrong class in each place as well: an engine object,
-- a plain value and a geometry.
local function withWrongKinds(fn)
    local node = CCNode:create()
    node:retain()
    local ok, err = pcall(T.withBadValues, { node, CCValueInt:new_local(1), CCPoint(1, 2), ccc4f(1, 1, 1, 1) }, fn)
    node:removeFromParentAndCleanup(true)
    node:release()
    if not ok then
        error(err, 0)
    end
end

test("nil and wrong values in every place give results or script errors", function() withWrongKinds(function()
    local scene = CCScene:create()
    T.runScene(scene)
    local make = makers(scene)
    local swept = 0
    for name, maker in pairs(make) do
        local object = maker()
        T.ok(object ~= nil, name .. " made")
        T.sweepClass(_G[name], object, 4, SKIP)
        swept = swept + 1
        T.frame()
    end
    T.eq(swept, 38)
    -- values given to the script are the script's to delete
    local value, manager = CCValueRect:new_local(1, 2, 3, 4), CCValueManager:CreateDefault()
    for name in pairs(OWNED) do
        local owner = CCValue[name] and value or manager
        for _, args in ipairs(T.badArgs(3)) do
            local ok, result = pcall(owner[name], owner, unpack(args, 1, args.n))
            if ok and type(result) == "userdata" and not rawequal(result, args[1]) then
                result:delete()
            end
        end
    end
    -- classes scripts cannot make an object of: false as self only
    for _, name in ipairs({ "CCArrayForObjectSorting", "CCEditBoxImpl", "CCEditBoxDelegate", "CCSortableObject",
        "CCScrollViewDelegate" }) do
        local names = T.functionNames(_G[name], SKIP)
        local calls, raised = T.sweep(_G[name], names, 1, false)
        T.eq(raised, calls, name .. ": calls with a false self that raised")
    end
end) end)

test("a dead object as self is refused by every method", function()
    local scene = CCScene:create()
    T.runScene(scene)
    local make = makers(scene)
    for _, name in ipairs({ "CCScale9Sprite", "CCControlButton", "CCEditBox", "CCScrollView", "CCTableView",
        "CCDrawNode", "CCRichLabel", "CCWin", "CCModel", "CCMUIComponent", "CCValueManager", "CCObjectRef" }) do
        local object = make[name]()
        if name == "CCObjectRef" then
            -- a holder made by new_local dies with its script value's
            -- collection; one held elsewhere is not a script's to kill
            object = nil
        else
            T.drain()
            local names = T.functionNames(_G[name], SKIP)
            local calls, raised = T.sweep(_G[name], names, 2, object)
            T.ok(raised > 0 and calls > 0, name)
            for _, method in ipairs(names) do
                local ok = pcall(object[method], object)
                T.ok(not ok, name .. ":" .. method .. " on a dead object")
            end
        end
    end
    -- a delegate a label destroyed
    local label = CCRichLabel:create()
    local delegate = CCLuaRichLabelDelegate:new(function() end)
    label:setDelegate(delegate)
    label:setDelegate(nil)
    T.raises(function() delegate:onClickLink(label, "x") end, "invalid 'self' in function 'onClickLink'")
end)
