-- Prototypes, object holders, and a nine-slice button driven by touches and
-- by control-event handler objects, as scripts see them (surface (x, y) of
-- the 320 x 480 view is design (2x, 960 - 2y)).

local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
local layouts = here .. "../../"
CCFileUtils:sharedFileUtils():setSearchPaths({ layouts })

local function image()
    local path = T.tempdir() .. "panel.png"
    T.ok(T.writePNG(path, 30, 20, 200, 200, 200, 255), "image written")
    return path
end

-- The widgets layout in a running scene: its button "ok" (200 x 100 in the
-- middle of the design area) calls the layer's onButton through a handler
-- object the layer's script object holds.
local function widgets()
    local scene = CCScene:create()
    T.runScene(scene)
    local node = CCNodeManager:SharedManager():CreateNode("layouts/widgets", scene, CCNode:create())
    T.ok(node, "the layout is made")
    scene:addChild(node)
    T.frame()
    return node, scene
end

-- The handler object the layer's script object holds (one name per handler
-- the program made) and that name.
local function handlerOf(node)
    for name, value in pairs(tolua.getpeer(node)) do
        if type(name) == "string" and name:find("^__event_handler_") then
            return value, name
        end
    end
end

local function tap(x, y)
    T.touch("began", { 1, x / 2, (960 - y) / 2 })
    T.touch("ended", { 1, x / 2, (960 - y) / 2 })
end

test("a prototype names its class and makes instances", function()
    local cls = CCNodeManager:SharedManager():CreateNodeClass("layouts/rows/row")
    T.eq(cls:GetClassType(), "CCTableViewCell")
    T.eq(CCCustomClass.GetClassType(cls), "CCTableViewCell", "checked as a read-only prototype")
    local cell = cls:CreateInstance(nil)
    T.eq(tolua.type(cell), "CCObject", "pushed under CCObject")
    T.eq(tolua.type(tolua.cast(cell, "CCTableViewCell")), "CCTableViewCell")
    T.raises(function() CCCustomClass.GetClassType(CCNode:create()) end, "'const CCCustomClass' expected")
end)

test("an object holder keeps its object until it lets go or is collected", function()
    local node = CCNode:create()
    node:setTag(5)
    local holder = CCObjectRef:new_local(node)
    T.eq(tolua.type(holder), "CCObjectRef")
    T.drain()
    T.eq(node:getTag(), 5, "held past the frame")
    T.ok(rawequal(holder:GetObject(), node), "the same script value")
    holder:ResetObject()
    T.eq(holder:GetObject(), nil)
    T.drain()
    T.raises(function() node:getTag() end, "invalid 'self' in function 'getTag'")

    -- a collected holder lets its object go
    local other = CCNode:create()
    do
        local kept = CCObjectRef(other)
        T.eq(other:retainCount(), 2)
    end
    collectgarbage("collect")
    collectgarbage("collect")
    T.eq(other:retainCount(), 1)

    -- a holder is no engine object to scripts
    T.eq(holder.retain, nil)
    T.raises(function() CCArray:create():addObject(holder) end, "argument #2 is 'CCObjectRef'; 'CCObject' expected.")
    -- one made by new is neither autoreleased nor collected
    local lasting = CCObjectRef:new(CCNode:create())
    collectgarbage("collect")
    T.drain()
    T.eq(tolua.type(lasting:GetObject()), "CCObject", "still holds its node")
    lasting:ResetObject(nil)
    tolua.cast(lasting, "CCObject"):release() -- native code's part, here
end)

test("a nine-slice button sends its touches to a handler object, which the control keeps alive", function()
    local node = widgets()
    local handler, name = handlerOf(node)
    T.ok(handler ~= nil, "the layer's script object holds the handler")
    -- the script object lets go of it: the button's entries keep it
    node[name] = nil
    handler = nil
    collectgarbage("collect")
    collectgarbage("collect")
    T.drain()
    tap(320, 480)
    T.eq(table.concat(node.events or {}, ","), "button true 1,button true 32", "down, then up inside")
end)

test("a handler object registered with a script-made nine-slice button: one entry per event, removed per mask", function()
    local node, scene = widgets()
    local handler = handlerOf(node)
    local button = CCControlButton:create(CCScale9Sprite:create(image()))
    -- 100 x 100 around the design origin
    button:setPreferredSize(CCSize(100, 100))
    scene:addChild(button)
    T.frame()
    local count = handler:retainCount()
    handler:RegistControlEvents(button, CCControlEventTouchDown + CCControlEventTouchUpInside)
    T.eq(handler:retainCount(), count + 2, "each entry holds the handler")
    button:sendActionsForControlEvents(33)
    T.eq(table.concat(node.events, ","), "button false 1,button false 32")
    node.events = {}
    handler:RegistControlEvents(button, 33)
    button:sendActionsForControlEvents(33)
    T.eq(table.concat(node.events, ","), "button false 1,button false 1,button false 32,button false 32")
    node.events = {}
    -- touches of the button itself
    tap(20, 20)
    T.eq(table.concat(node.events, ","), "button false 1,button false 1,button false 32,button false 32")
    node.events = {}
    handler:UnregistControlEvents(button, 33)
    T.eq(handler:retainCount(), count)
    button:sendActionsForControlEvents(33)
    T.eq(#node.events, 0)
    -- a button that goes lets go of its entries
    handler:RegistControlEvents(button, 256)
    button:removeFromParentAndCleanup(true)
    T.drain()
    T.eq(handler:retainCount(), count)
    T.raises(function() handler:RegistControlEvents(nil, 1) end,
        "ASSERT FAILED ON LUA EXECUTE: pControl must not null")
    T.raises(function() handler:UnregistControlEvents(nil, 1) end,
        "ASSERT FAILED ON LUA EXECUTE: pControl must not null")
end)

test("nine-slice sprites and buttons: overloads, plain-number opacity, titles by state", function()
    local path = image()
    T.eq(CCScale9Sprite:create(CCRectMake(4, 4, 22, 12), path):getCapInsets().origin.x, 4, "insets first")
    T.eq(CCScale9Sprite:create(path, CCRectMake(0, 0, 10, 8)):getOriginalSize().width, 10, "region")
    T.raises(function() CCScale9Sprite:create(nil) end, "ASSERT FAILED ON LUA EXECUTE: Invalid file for sprite")
    T.raises(function() CCScale9Sprite:createWithSpriteFrameName("no such frame") end,
        "ASSERT FAILED ON LUA EXECUTE: CCSpriteFrame must be non-NULL")
    local sprite = CCScale9Sprite:create(path)
    -- setDisplayFrameWithFile gives the file name back, loaded or not
    T.eq(sprite:setDisplayFrameWithFile("no such.png"), "no such.png")
    T.eq(sprite:getOriginalSize().width, 30, "unchanged by a file that does not load")
    T.eq(sprite:setDisplayFrameWithFile(path, CCRectMake(0, 0, 12, 10)), path)
    T.eq(sprite:getOriginalSize().width, 12)
    T.raises(function() CCScale9Sprite.setDisplayFrameWithFile(nil, path) end,
        "invalid 'self' in function 'CCScale9Sprite_setDisplayFrameWithFile'")
    sprite:setOpacity(128)

    local button = CCControlButton:create("Tap", "Arial", 30)
    local control = tolua.cast(button, "CCControl")
    control:setOpacity(200)
    T.eq(CCControl.getOpacity(button), 200, "the control's opacity, a number")
    local colour = button:getTitleColorForState(CCControlStateNormal)
    T.eq(tolua.type(colour), "const ccColor3B")
    T.raises(function() button:setTitleColorForState(colour, CCControlStateHighlighted) end,
        "'const ccColor3B'; 'ccColor3B' expected.")
    button:setTitleColorForState(ccc3(255, 0, 0), CCControlStateHighlighted)
    T.eq(button:getTitleColorForState(CCControlStateHighlighted).r, 255)
    button:setTitleForState(CCString:create("Hold"), CCControlStateHighlighted)
    T.eq(button:getTitleForState(CCControlStateHighlighted):getCString(), "Hold")
    button:setMargins(12, 7)
    T.eq(button:getHorizontalOrigin(), 12)
    T.eq(button:getVerticalMargin(), 7)
    T.eq(button:isPushed(), false)
    T.eq(tolua.type(button:getBackgroundSpriteForState(CCControlStateNormal)), "CCScale9Sprite")
    T.eq(tolua.type(button:getTitleDispatchTable()), "CCDictionary")
    -- a target-action pair cannot come from a script
    T.raises(function() button:addTargetWithActionForControlEvents(button, nil, 1) end, "'value' expected")
    T.raises(function() button:getTouchLocation(nil) end, "error in function 'getTouchLocation'")
    T.eq(button:isTouchInside(T.newTouch()), false)
end)
