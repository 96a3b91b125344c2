-- The classes both libraries register, as scripts see them with both open in
-- the client's start-up order (the engine library, then the extension
-- library): one class table each, the extension library's script base and
-- functions where both name one, the engine library's own names kept.

local T = testkit

local registry = debug.getregistry()

local function image()
    local path = T.tempdir() .. "panel.png"
    T.ok(T.writePNG(path, 30, 20, 200, 200, 200, 255), "image written")
    return path
end

local function passesAs(value, typeName)
    return registry.tolua_super[getmetatable(value)][typeName] == true
end

test("the nine-slice sprite: base CCNode, the extension's functions, the engine's constructors", function()
    T.ok(rawequal(getmetatable(CCScale9Sprite), registry.CCNode), "script base")
    local sprite = CCScale9Sprite:create(image())
    -- the coloured node's own functions are out of reach ...
    for _, name in ipairs({ "getOpacity", "getDisplayedOpacity", "updateDisplayedOpacity", "isCascadeOpacityEnabled",
        "setCascadeOpacityEnabled", "getColor", "getDisplayedColor", "updateDisplayedColor", "isCascadeColorEnabled",
        "setCascadeColorEnabled", "__CCRGBAProtocol__" }) do
        T.eq(sprite[name], nil, name)
    end
    T.eq(type(sprite:isOpacityModifyRGB()), "boolean")
    -- ... but a sprite still passes where a coloured node is asked for
    T.ok(passesAs(sprite, "CCNodeRGBA"), "a CCNodeRGBA")
    -- opacity is a plain number in both libraries
    sprite:setOpacity(128)
    T.raises(function() sprite:setOpacity("half") end, "argument #2 is 'string'; 'number' expected.")
    -- the extension's setColor takes only a plain colour
    sprite:setColor(ccc3(10, 20, 30))
    local button = CCControlButton:create()
    T.raises(function() sprite:setColor(button:getTitleColorForState(CCControlStateNormal)) end,
        "argument #2 is 'const ccColor3B'; 'ccColor3B' expected.")
    -- the extension's name, and the engine's constructors
    T.eq(sprite:setDisplayFrameWithFile("no such.png"), "no such.png")
    local bare = CCScale9Sprite:new()
    T.eq(tolua.type(bare), "CCScale9Sprite")
    bare:delete()
    T.eq(tolua.type(CCScale9Sprite()), "CCScale9Sprite")
end)

test("the control: base CCLayer, the extension's colour and opacity, the engine's script handlers", function()
    T.ok(rawequal(getmetatable(CCControl), registry.CCLayer), "script base")
    local control = CCControl:new_local()
    T.eq(control:init(), true)
    for _, name in ipairs({ "getDisplayedOpacity", "updateDisplayedOpacity", "isCascadeOpacityEnabled",
        "setCascadeOpacityEnabled", "getDisplayedColor", "updateDisplayedColor", "isCascadeColorEnabled",
        "setCascadeColorEnabled", "__CCRGBAProtocol__" }) do
        T.eq(control[name], nil, name)
    end
    T.ok(passesAs(control, "CCLayerRGBA"), "a CCLayerRGBA")
    control:setOpacity(90)
    T.eq(control:getOpacity(), 90)
    control:setColor(ccc3(1, 2, 3))
    T.eq(tolua.type(control:getColor()), "ccColor3B")
    T.eq(control:getColor().b, 3)
    -- the engine's direct handlers still work next to handler objects
    local events = {}
    control:addHandleOfControlEvent(function(event) events[#events + 1] = event end, CCControlEventTouchDown)
    control:sendActionsForControlEvents(CCControlEventTouchDown)
    T.eq(#events, 1)
    control:removeHandleOfControlEvent(CCControlEventTouchDown)
    -- every control class goes through it: a slider's opacity is the control's
    local slider = CCControlSlider:create(image(), image(), image())
    T.eq(slider.getDisplayedOpacity, nil)
    slider:setOpacity(77)
    T.eq(slider:getOpacity(), 77)
end)

test("the button: base CCControl, the extension's overloads, the engine's extra names", function()
    T.ok(rawequal(getmetatable(CCControlButton), registry.CCControl), "script base")
    -- nil as the only argument goes to the background-only overload
    T.raises(function() CCControlButton:create(nil) end, "ASSERT FAILED ON LUA EXECUTE: Background sprite must not be nil.")
    local button = CCControlButton:create("Tap", "Arial", 30)
    T.eq(tolua.type(button), "CCControlButton")
    -- opacity from the button's own class table (the engine's), a number
    button:setOpacity(128)
    T.eq(button:getOpacity(), 128)
    -- names only the engine library registers stay
    button:setPreferredSize(CCSize(200, 100))
    T.eq(button:getPreferredSize().width, 200)
    T.eq(button:getCurrentTitle():getCString(), "Tap")
    T.eq(tolua.type(CCControlButton:new_local()), "CCControlButton")
end)

test("the edit box: base CCControlButton, the engine's script handler, the extension's delegate and keyboard functions", function()
    T.ok(rawequal(getmetatable(CCEditBox), registry.CCControlButton), "script base")
    local box = CCEditBox:create(CCSize(200, 40), CCScale9Sprite:create(image()))
    local calls = {}
    box:registerScriptEditBoxHandler(function(name) calls[#calls + 1] = name end)
    T.ok(box:getScriptEditBoxHandler() > 0, "the engine's handler functions stay")
    box:unregisterScriptEditBoxHandler()
    box:setDelegate(nil)
    T.raises(function() box:keyboardWillShow(nil) end, "argument #2 is 'nil'; 'value' expected.")
    box:setText("abc")
    T.eq(box:getText(), "abc")
    -- the two helper classes stay bare
    T.ok(rawequal(getmetatable(CCEditBoxImpl), registry.tolua_commonclass), "CCEditBoxImpl has no base")
    T.ok(rawequal(getmetatable(CCEditBoxDelegate), registry.tolua_commonclass), "CCEditBoxDelegate has no base")
end)

test("constants both libraries register keep their values", function()
    T.eq(CCControlEventValueChanged, 256)
    T.eq(CCControlStateSelected, 8)
    T.eq(kEditBoxInputModeSingleLine, 6)
    T.eq(kCCScrollViewDirectionNone, -1)
end)
