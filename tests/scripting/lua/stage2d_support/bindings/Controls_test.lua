-- driver: Stage2d only
-- The nine-slice sprite, the control base and the push button as scripts see
-- them; the button driven by touches of the view (320 x 480 surface pixels
-- showing the 640 x 960 design area: surface (x, y) is design (2x, 960 - 2y)).

local T = testkit

local function image(w, h)
    local path = T.tempdir() .. "panel.png"
    T.ok(T.writePNG(path, w, h, 200, 200, 200, 255), "image written")
    return path
end

-- A running scene holding one button, 200 x 100 around the design origin.
local function runningButton()
    local button = CCControlButton:create("Tap", "Arial", 30)
    button:setPreferredSize(CCSize(200, 100))
    local scene = CCScene:create()
    scene:addChild(button)
    T.runScene(scene)
    return button
end

test("nine-slice sprites: create overloads, sizes and insets", function()
    local path = image(30, 20)
    local empty = CCScale9Sprite:create()
    T.eq(tolua.type(empty), "CCScale9Sprite")
    T.eq(empty:getOriginalSize().width, 0)
    local whole = CCScale9Sprite:create(path)
    T.eq(whole:getOriginalSize().width, 30)
    T.eq(whole:getOriginalSize().height, 20)
    T.eq(CCScale9Sprite:create(path, CCRectMake(0, 0, 10, 8)):getOriginalSize().width, 10)
    local insetsFirst = CCScale9Sprite:create(CCRectMake(4, 4, 22, 12), path)
    T.eq(insetsFirst:getCapInsets().origin.x, 4)
    local three = CCScale9Sprite:create(path, CCRectMake(0, 0, 30, 20), CCRectMake(5, 5, 20, 10))
    T.eq(three:getCapInsets().size.height, 10)
    T.eq(CCScale9Sprite:create("no such.png"), nil)
    T.raises(function() CCScale9Sprite:create(path, nil) end, "error in function 'create'.")
    T.raises(function() CCScale9Sprite:create(nil) end, "Invalid file for sprite")
    T.raises(function() CCScale9Sprite:createWithSpriteFrame(nil) end, "Invalid spriteFrame for sprite")
    T.raises(function() CCScale9Sprite:createWithSpriteFrameName(nil) end, "spriteFrameName must be non-NULL")
    T.raises(function() CCScale9Sprite:createWithSpriteFrameName("no such frame") end,
        "CCSpriteFrame must be non-NULL")

    local preferred = whole:getPreferredSize()
    whole:setPreferredSize(CCSize(90, 60))
    T.eq(preferred.width, 30, "a copy")
    T.eq(whole:getPreferredSize().width, 90)
    whole:setCapInsets(CCRectMake(2, 2, 26, 16))
    T.eq(whole:getCapInsets().size.width, 26)
    for _, side in ipairs({ "Left", "Top", "Right", "Bottom" }) do
        whole["setInset" .. side](whole, 3)
        T.eq(whole["getInset" .. side](whole), 3, side)
    end
    whole:setContentSize(CCSize(120, 80))
    whole:visit()
    whole:setOpacity(256)
    whole:setColor(ccc3(1, 2, 3))
    whole:setOpacityModifyRGB(true)
    T.eq(whole:isOpacityModifyRGB(), true)
    local resized = whole:resizableSpriteWithCapInsets(CCRectMake(1, 1, 28, 18))
    T.eq(resized:getOriginalSize().width, 30)
    T.eq(empty:resizableSpriteWithCapInsets(CCRectMake(1, 1, 1, 1)), nil)

    -- the plain constructor: uninitialised until an init runs
    local bare = CCScale9Sprite:new()
    T.eq(bare:initWithFile(path), true)
    T.eq(bare:getOriginalSize().width, 30)
    bare:delete()
    T.raises(function() bare:getOriginalSize() end, "invalid 'self'")
    T.eq(tolua.type(CCScale9Sprite:new_local()), "CCScale9Sprite")
    T.eq(tolua.type(CCScale9Sprite()), "CCScale9Sprite")
end)

test("a control: state flags, touches and target-actions", function()
    local control = CCControl:new()
    T.eq(control:getState(), CCControlStateNormal)
    T.eq(control:init(), true)
    control:setEnabled(false)
    T.eq(control:getState(), CCControlStateDisabled)
    T.eq(control:isEnabled(), false)
    control:setEnabled(true)
    control:setSelected(true)
    T.eq(control:isSelected(), true)
    control:setHighlighted(true)
    T.eq(control:isHighlighted(), true)
    T.eq(control:hasVisibleParents(), true)
    control:setOpacityModifyRGB(true)
    T.eq(control:isOpacityModifyRGB(), true)
    local touch = T.newTouch()
    touch:setTouchInfo(1, 0, 0)
    T.eq(type(control:isTouchInside(touch)), "boolean")
    T.eq(tolua.type(control:getTouchLocation(touch)), "CCPoint")
    T.raises(function() control:isTouchInside(nil) end, "error in function 'isTouchInside'.")
    T.raises(function() control:getTouchLocation(nil) end, "error in function 'getTouchLocation'.")
    -- no script value is an action: nil is refused, the rest is the wrong type
    T.raises(function() control:addTargetWithActionForControlEvents(nil, nil, 1) end,
        "error in function 'addTargetWithActionForControlEvents'.")
    T.raises(function() control:removeTargetWithActionForControlEvents(control, ccp(0, 0), 1) end,
        "error in function 'removeTargetWithActionForControlEvents'.")
    T.raises(function() CCControl.getState(CCNode:create()) end, "'const CCControl' expected.")
    control:delete()
    T.raises(function() control:getState() end, "invalid 'self' in function 'getState'")
end)

test("the control owns its script handlers: one per mask, given back on replace, remove and death", function()
    local control = CCControl:new()
    control:init()
    local base = T.handlerCount()
    local seen = {}
    control:addHandleOfControlEvent(function(name, sender) seen[#seen + 1] = { "first", name, sender } end, 32)
    T.eq(T.handlerCount(), base + 1)
    control:sendActionsForControlEvents(CCControlEventTouchUpInside)
    T.eq(#seen, 1)
    T.eq(seen[1][2], "")
    T.ok(rawequal(seen[1][3], control), "the control is the sender")
    -- a second handler for the mask replaces the first, whose id goes back
    control:addHandleOfControlEvent(function() seen[#seen + 1] = { "second" } end, 32)
    T.eq(T.handlerCount(), base + 1)
    control:sendActionsForControlEvents(32)
    T.eq(seen[2][1], "second")
    T.eq(#seen, 2)
    -- the handler of a mask is called once per bit of the mask sent
    control:addHandleOfControlEvent(function() seen[#seen + 1] = { "both" } end, 32 + 1)
    control:sendActionsForControlEvents(33)
    T.eq(#seen, 4)
    T.eq(seen[4][1], "both")
    control:removeHandleOfControlEvent(33)
    T.eq(T.handlerCount(), base + 1)
    control:removeHandleOfControlEvent(33)
    control:removeHandleOfControlEvent(4)
    control:sendActionsForControlEvents(33)
    T.eq(#seen, 4, "a handler answers its own mask only")
    control:sendActionsForControlEvents(32)
    T.eq(#seen, 5)
    T.raises(function() control:addHandleOfControlEvent(3, 32) end, "'[not function]' expected.")
    T.raises(function() control:addHandleOfControlEvent({}, 32) end, "error in function 'addHandleOfControlEvent'.")
    T.raises(function() control:addHandleOfControlEvent(nil, 32) end, "'value' expected.")
    T.eq(T.handlerCount(), base + 1)
    control:delete()
    T.eq(T.handlerCount(), base, "the last id went with the control")
end)

test("a button's handlers fire per event mask from touches of the view", function()
    local button = runningButton()
    local events = {}
    local names = { [CCControlEventTouchDown] = "down", [CCControlEventTouchDragInside] = "drag inside",
        [CCControlEventTouchDragOutside] = "drag outside", [CCControlEventTouchDragEnter] = "enter",
        [CCControlEventTouchDragExit] = "exit", [CCControlEventTouchUpInside] = "up inside",
        [CCControlEventTouchUpOutside] = "up outside", [CCControlEventTouchCancel] = "cancel" }
    for mask, name in pairs(names) do
        button:addHandleOfControlEvent(function(_, sender)
            T.ok(rawequal(sender, button), "the button sends")
            events[#events + 1] = name
        end, mask)
    end
    -- a tap: down, a move inside, up inside
    T.touch("began", { 1, 10, 470 })
    T.eq(button:isHighlighted(), true)
    T.eq(button:isPushed(), true)
    T.eq(button:getState(), CCControlStateHighlighted)
    T.touch("moved", { 1, 12, 470 })
    T.touch("ended", { 1, 12, 470 })
    T.eq(table.concat(events, ","), "down,drag inside,up inside")
    T.eq(button:isPushed(), false)

    -- out and back in, then released outside
    events = {}
    T.touch("began", { 2, 20, 460 })
    T.touch("moved", { 2, 200, 460 })
    T.touch("moved", { 2, 210, 460 })
    T.touch("moved", { 2, 20, 460 })
    T.touch("moved", { 2, 200, 300 })
    T.touch("ended", { 2, 200, 300 })
    T.eq(table.concat(events, ","), "down,exit,drag outside,enter,exit,up outside")

    -- a touch that starts outside the button never reaches it
    events = {}
    T.touch("began", { 3, 200, 100 })
    T.touch("ended", { 3, 200, 100 })
    T.eq(#events, 0)

    -- sending a mask reaches the handler of that mask only
    button:sendActionsForControlEvents(CCControlEventTouchUpInside)
    T.eq(table.concat(events, ","), "up inside")
end)

test("a button its touch-down handler disables or hides (a cool-down) sends nothing more at the release", function()
    for _, deed in ipairs({ "disable", "hide", "none" }) do
        local button = runningButton()
        local events = {}
        button:addHandleOfControlEvent(function()
            events[#events + 1] = "down"
            if deed == "disable" then
                button:setEnabled(false)
            elseif deed == "hide" then
                button:setVisible(false)
            end
        end, CCControlEventTouchDown)
        button:addHandleOfControlEvent(function() events[#events + 1] = "up inside" end, CCControlEventTouchUpInside)
        button:addHandleOfControlEvent(function() events[#events + 1] = "cancel" end, CCControlEventTouchCancel)
        T.touch("began", { 1, 10, 470 })
        T.touch("moved", { 1, 12, 470 })
        T.touch("ended", { 1, 12, 470 })
        T.eq(table.concat(events, ","), deed == "none" and "down,up inside" or "down", deed)
        T.eq(button:isPushed(), false, deed)
        T.eq(button:isHighlighted(), false, deed)
    end
end)

test("button titles, colours, margins and backgrounds", function()
    local button = CCControlButton:create("Tap", "Arial", 30)
    T.eq(button:getCurrentTitle():getCString(), "Tap")
    T.eq(button:getTitleForState(CCControlStateNormal):getCString(), "Tap")
    button:setTitleForState(CCString:create("Held"), CCControlStateHighlighted)
    T.eq(button:getTitleForState(CCControlStateHighlighted):getCString(), "Held")
    button:setTitleColorForState(ccc3(255, 0, 0), CCControlStateHighlighted)
    local current = button:getCurrentTitleColor()
    T.eq(tolua.type(current), "const ccColor3B")
    local normal = button:getTitleColorForState(CCControlStateNormal)
    T.eq(tolua.type(normal), "const ccColor3B")
    local g = normal.g
    button:setHighlighted(true)
    T.eq(button:getCurrentTitle():getCString(), "Held")
    T.eq(current.r, 255, "a reference follows the button's state")
    T.eq(current.g, 0)
    T.eq(normal.g, g, "a copy keeps its value")
    button:setHighlighted(false)
    T.raises(function() button:setTitleColorForState(button:getCurrentTitleColor(), 1) end,
        "error in function 'setTitleColorForState'.")
    T.raises(function() button:setTitleColorForState(normal, 1) end, "error in function 'setTitleColorForState'.")
    CCScale9Sprite:create():setColor(normal)

    button:setMargins(10, 4)
    T.eq(button:getHorizontalOrigin(), 10)
    T.eq(button:getVerticalMargin(), 4)
    button:setTitleTTFForState("Arial", CCControlStateNormal)
    T.eq(button:getTitleTTFForState(CCControlStateNormal), "Arial")
    button:setTitleTTFSizeForState(20, CCControlStateNormal)
    T.eq(button:getTitleTTFSizeForState(CCControlStateNormal), 20)
    T.eq(button:getTitleBMFontForState(CCControlStateNormal), "")
    T.eq(tolua.type(button:getTitleLabel()), "CCNode")
    T.eq(tolua.type(button:getTitleLabelForState(CCControlStateNormal)), "CCNode")
    T.eq(tolua.type(button:getBackgroundSprite()), "CCScale9Sprite")
    local background = CCScale9Sprite:create()
    button:setBackgroundSpriteForState(background, CCControlStateDisabled)
    T.ok(rawequal(button:getBackgroundSpriteForState(CCControlStateDisabled), background), "kept per state")
    T.eq(button:getTitleDispatchTable():count() >= 1, true)
    T.eq(button:getZoomOnTouchDown(), true)
    button:setZoomOnTouchDown(false)
    T.eq(button:getZoomOnTouchDown(), false)
    button:setLabelAnchorPoint(ccp(0, 1))
    T.eq(button:getLabelAnchorPoint().y, 1)
    button:setPreferredSize(CCSize(50, 30))
    T.eq(button:getPreferredSize().width, 50)
    button:setOpacity(300)
    T.eq(button:getOpacity(), 44)
    T.eq(button:doesAdjustBackgroundImage(), false, "a preferred size stops the adjusting")
    button:setAdjustBackgroundImage(true)
    T.eq(button:doesAdjustBackgroundImage(), true)
    T.eq(button:isPushed(), false)

    -- the overloads of create
    T.eq(tolua.type(CCControlButton:create()), "CCControlButton")
    T.eq(tolua.type(CCControlButton:create(CCScale9Sprite:create())), "CCControlButton")
    -- a title node that is no label makes no button
    T.eq(CCControlButton:create(CCSprite:create(), CCScale9Sprite:create()), nil)
    T.eq(tolua.type(CCControlButton:create(CCTextFieldTTF:textFieldWithPlaceHolder("", "Arial", 12),
        CCScale9Sprite:create())), "CCControlButton")
    T.raises(function() CCControlButton:create(nil) end, "Background sprite must not be nil.")
    T.raises(function() CCControlButton:create(nil, CCScale9Sprite:create()) end, "Label must not be nil.")
    T.raises(function() CCControlButton:create(1, 2) end, "error in function 'create'.")
    local bare = CCControlButton:new()
    T.eq(bare:initWithTitleAndFontNameAndFontSize(nil, "Arial", 12), true)
    T.eq(bare:getCurrentTitle():getCString(), "")
    bare:delete()
end)

test("nine-slice sprites and controls made without init draw and take touches", function()
    local scene = CCScene:create()
    for _, class in ipairs({ CCScale9Sprite, CCControl, CCControlButton, CCControlSlider, CCControlColourPicker,
        CCControlSwitch, CCControlPotentiometer, CCControlStepper, CCEditBox }) do
        local bare = class:new()
        bare:autorelease()
        scene:addChild(bare)
    end
    T.runScene(scene)
    T.frame()
    T.touch("began", { 1, 0, 480 })
    T.touch("moved", { 1, 5, 470 })
    T.touch("ended", { 1, 5, 470 })
    T.frame()
end)

test("nine-slice, control and button functions answer bad argument lists with script errors", function()
    local skip = { new = true, new_local = true, delete = true, onEnter = true, registerWithTouchDispatcher = true }
    local control = CCControl:new()
    control:autorelease()
    control:init()
    T.sweepClass(CCScale9Sprite, CCScale9Sprite:create(image(16, 16)), 4, skip)
    T.sweepClass(CCControl, control, 3, skip)
    T.sweepClass(CCControlButton, CCControlButton:create("x", "Arial", 12), 3, skip)
    -- made by the plain constructor, never initialised
    for _, class in ipairs({ CCScale9Sprite, CCControl, CCControlButton }) do
        local bare = class:new()
        bare:autorelease()
        T.sweep(class, T.functionNames(class, skip), 2, bare)
    end
    -- a running control entering and leaving again
    local button = runningButton()
    button:onExit()
    button:onEnter()
    button:registerWithTouchDispatcher()
    local gone = CCControlButton:new()
    gone:release()
    local calls, raised = T.sweep(CCControlButton, { "getCurrentTitle", "setTitleForState", "needsLayout" }, 2, gone)
    T.eq(raised, calls)
end)
