-- Slider, colour picker, switch, potentiometer and stepper as scripts see
-- them (surface (x, y) of the 320 x 480 view is design (2x, 960 - 2y)).

local T = testkit

-- Three images for a control's parts: a 200 x 20 track, its fill and a thumb.
local function parts()
    local dir = T.tempdir()
    T.ok(T.writePNG(dir .. "track.png", 200, 20, 80, 80, 80, 255), "track")
    T.ok(T.writePNG(dir .. "fill.png", 200, 20, 0, 200, 0, 255), "fill")
    T.ok(T.writePNG(dir .. "thumb.png", 20, 20, 255, 255, 255, 255), "thumb")
    return dir .. "track.png", dir .. "fill.png", dir .. "thumb.png"
end

local function sprites(n)
    local list = {}
    for i = 1, n do
        list[i] = CCSprite:create()
    end
    return unpack(list)
end

test("a slider's value is clamped to its range, in single precision", function()
    local slider = CCControlSlider:create(parts())
    T.eq(tolua.type(slider), "CCControlSlider")
    T.eq(slider:getMinimumValue(), 0)
    T.eq(slider:getMaximumValue(), 1)
    local changes = 0
    slider:addHandleOfControlEvent(function() changes = changes + 1 end, CCControlEventValueChanged)
    for _, case in ipairs({ { 5, 1 }, { -1, 0 }, { 0.5, 0.5 }, { 1e300, 1 }, { -1e300, 0 } }) do
        slider:setValue(case[1])
        T.eq(slider:getValue(), case[2], "value " .. tostring(case[1]))
    end
    T.eq(changes, 5, "every set sends value-changed")
    slider:setValue(0.1)
    T.ok(slider:getValue() ~= 0.1 and math.abs(slider:getValue() - 0.1) < 1e-8, "the nearest float to 0.1")
    slider:setValue(0 / 0)
    T.ok(math.abs(slider:getValue() - 0.1) < 1e-8, "not a number leaves the value")

    -- the limits move each other and the value with them
    slider:setValue(0.75)
    slider:setMinimumValue(2)
    T.eq(slider:getMinimumValue(), 2)
    T.eq(slider:getMinimumAllowedValue(), 2)
    T.eq(slider:getMaximumValue(), 3, "raised to the minimum + 1")
    T.eq(slider:getValue(), 2)
    slider:setMaximumValue(-4)
    T.eq(slider:getMinimumValue(), -5, "lowered to the maximum - 1")
    T.eq(slider:getMaximumAllowedValue(), -4)
    T.eq(slider:getValue(), -4)
    slider:setMinimumAllowedValue(-10)
    T.eq(slider:getMinimumAllowedValue(), -10)
    slider:setMaximumAllowedValue(10)
    T.eq(slider:getMaximumAllowedValue(), 10)
    T.raises(function() slider:setMaximumValue("x") end, "error in function 'setMaximumValue'.")

    T.eq(tolua.type(slider:getThumbSprite()), "CCSprite")
    T.eq(tolua.type(slider:getProgressSprite()), "CCSprite")
    T.eq(tolua.type(slider:getBackgroundSprite()), "CCSprite")
    T.eq(CCControlSlider:create("no such.png", "no such.png", "no such.png"), nil)
    T.raises(function() CCControlSlider:create(nil, nil, nil) end, "Background sprite must be not nil")
    T.raises(function() CCControlSlider:create(CCSprite:create(), nil, CCSprite:create()) end,
        "Progress sprite must be not nil")
    T.eq(tolua.type(CCControlSlider:create(sprites(3))), "CCControlSlider")
    T.raises(function() CCControlSlider.getValue(CCNode:create()) end, "'const CCControlSlider' expected.")
end)

test("a slider follows a finger of the view", function()
    local slider = CCControlSlider:create(parts())
    -- a new slider allows only 0 until its limits are set
    slider:setMinimumValue(0)
    slider:setMaximumValue(1)
    local scene = CCScene:create()
    scene:addChild(slider)
    T.runScene(scene)
    -- the 200-wide track is centred on the design origin: design x 50 is 3/4
    T.touch("began", { 1, 25, 478 })
    T.near(slider:getValue(), 0.75, 0.01)
    T.touch("moved", { 1, 0, 478 })
    T.near(slider:getValue(), 0.5, 0.01)
    T.touch("ended", { 1, 0, 478 })
    -- a touch made here is in design units, from the top
    local touch = T.newTouch()
    touch:setTouchInfo(9, 0, 955)
    T.eq(slider:isTouchInside(touch), true)
    T.near(slider:locationFromTouch(touch).x, 100, 1)
    touch:setTouchInfo(9, 0, 0)
    T.eq(slider:isTouchInside(touch), false)
    T.raises(function() slider:locationFromTouch(nil) end, "error in function 'locationFromTouch'.")
end)

test("the colour picker takes only a picker of the right kind as sender", function()
    -- its sprite sheet is no part of the tests: the picker cannot initialise
    T.eq(CCControlColourPicker:create(), nil)
    local picker = CCControlColourPicker:new()
    picker:autorelease()
    T.eq(picker:init(), false)
    local changes = 0
    picker:addHandleOfControlEvent(function() changes = changes + 1 end, CCControlEventValueChanged)
    picker:setColor(ccc3(255, 0, 0))
    picker:setEnabled(false)
    -- senders that are no hue or saturation-brightness picker change nothing
    picker:hueSliderValueChanged(CCString:create("not a picker"), CCControlEventValueChanged)
    picker:colourSliderValueChanged(CCControlButton:create(), CCControlEventValueChanged)
    picker:hueSliderValueChanged(nil, 0)
    picker:colourSliderValueChanged(picker, 0)
    T.eq(changes, 0)
    T.eq(picker:getHuePicker(), nil)
    T.eq(picker:getcolourPicker(), nil)
    T.eq(picker:getBackground(), nil)
    picker:setHuePicker(nil)
    picker:setBackground(CCSprite:create())
    T.eq(tolua.type(picker:getBackground()), "CCSprite")
    -- the two picker types do not stand in for each other, and a cast makes
    -- no picker of anything else
    T.eq(tolua.cast(CCControlButton:create(), "CCControlHuePicker"), nil)
    T.raises(function() picker:setcolourPicker(CCControlButton:create()) end, "error in function 'setcolourPicker'.")
end)

test("a switch turns on and off, animated or not", function()
    local switch = CCControlSwitch:create(sprites(4))
    T.eq(tolua.type(switch), "CCControlSwitch")
    T.eq(switch:isOn(), true)
    local changes = 0
    switch:addHandleOfControlEvent(function() changes = changes + 1 end, CCControlEventValueChanged)
    switch:setOn(false)
    T.eq(switch:isOn(), false)
    switch:setOn(true, true)
    T.eq(switch:isOn(), true)
    T.eq(changes, 2)
    T.eq(switch:hasMoved(), false)
    T.raises(function() switch:setOn(1) end, "error in function 'setOn'.")
    local labelled = CCControlSwitch:create(CCSprite:create(), CCSprite:create(), CCSprite:create(), CCSprite:create(),
        CCTextFieldTTF:textFieldWithPlaceHolder("on", "Arial", 12), CCTextFieldTTF:textFieldWithPlaceHolder("off", "Arial", 12))
    T.eq(tolua.type(labelled), "CCControlSwitch")
    T.raises(function() CCControlSwitch:create(nil, nil, nil, nil) end, "Mask must not be nil.")
    T.raises(function() CCControlSwitch:create(CCSprite:create(), nil, nil, nil) end, "onSprite must not be nil.")
    -- touches: a tap toggles
    local touch = T.newTouch()
    touch:setTouchInfo(1, 0, 0)
    T.eq(switch:ccTouchBegan(touch, nil), true)
    switch:ccTouchEnded(touch, nil)
    T.eq(switch:isOn(), false)
    T.raises(function() switch:ccTouchBegan(nil, nil) end, "error in function 'ccTouchBegan'.")
    -- made by the plain constructor: a flag without parts
    local bare = CCControlSwitch:new()
    bare:setOn(false, true)
    T.eq(bare:isOn(), false)
    T.eq(bare:ccTouchBegan(touch, nil), false)
    bare:ccTouchMoved(touch, nil)
    bare:ccTouchEnded(touch, nil)
    T.eq(bare:initWithMaskSprite(sprites(4)), true)
    T.eq(bare:initWithMaskSprite(sprites(4)), true, "a second init replaces the parts")
    bare:delete()
end)

test("a potentiometer: clamped value, limits and geometry", function()
    local track, fill, thumb = parts()
    local knob = CCControlPotentiometer:create(track, fill, thumb)
    T.eq(tolua.type(knob), "CCControlPotentiometer")
    T.eq(knob:getValue(), 0)
    knob:setValue(2)
    T.eq(knob:getValue(), 1)
    knob:setValue(0.25)
    T.eq(knob:getValue(), 0.25)
    T.near(knob:getProgressTimer():getPercentage(), 25)
    knob:setMinimumValue(5)
    T.eq(knob:getMaximumValue(), 6)
    T.eq(knob:getValue(), 6, "a new minimum re-applies the maximum")
    knob:setMaximumValue(-1)
    T.eq(knob:getMinimumValue(), -2)
    T.eq(knob:distanceBetweenPointAndPoint(ccp(0, 0), ccp(3, 4)), 5)
    T.near(knob:angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(ccp(0, 0), ccp(1, 0),
        ccp(0, 0), ccp(0, 1)), 90, 1e-3)
    knob:setPreviousLocation(ccp(7, 8))
    T.eq(knob:getPreviousLocation().y, 8)
    knob:potentiometerBegan(ccp(0, 0))
    T.eq(knob:isSelected(), true)
    knob:potentiometerMoved(ccp(1, 1))
    knob:potentiometerEnded(ccp(1, 1))
    T.eq(knob:isSelected(), false)
    T.raises(function() knob:potentiometerBegan(nil) end, "error in function 'potentiometerBegan'.")
    T.eq(CCControlPotentiometer:create("no such.png", fill, thumb), nil)
    T.eq(tolua.type(knob:getThumbSprite()), "CCSprite")
end)

test("a stepper counts in doubles and asserts its limits", function()
    local stepper = CCControlStepper:create(sprites(2))
    T.eq(tolua.type(stepper), "CCControlStepper")
    stepper:setValue(0.1)
    T.eq(stepper:getValue(), 0.1, "exactly")
    local changes = 0
    stepper:addHandleOfControlEvent(function() changes = changes + 1 end, CCControlEventValueChanged)
    stepper:setValueWithSendingEvent(150, true)
    T.eq(stepper:getValue(), 100)
    stepper:setValueWithSendingEvent(-3, false)
    T.eq(stepper:getValue(), 0)
    T.eq(changes, 1)
    stepper:setWraps(true)
    stepper:setValue(101)
    T.eq(stepper:getValue(), 0, "past the maximum wraps to the minimum")
    stepper:setStepValue(5)
    T.eq(stepper:isContinuous(), true)
    T.raises(function() stepper:setStepValue(0) end, "Must be numerically greater than 0.")
    T.raises(function() stepper:setMinimumValue(100) end, "Must be numerically less than maximumValue.")
    T.raises(function() stepper:setMaximumValue(0) end, "Must be numerically greater than minimumValue.")
    T.raises(function() CCControlStepper:create(nil, CCSprite:create()) end, "Minus sprite must be not nil")
    T.eq(tolua.type(stepper:getMinusLabel()), "CCLabelTTF")
    T.eq(tolua.type(stepper:getPlusSprite()), "CCSprite")
    stepper:updateLayoutUsingTouchLocation(ccp(0, 0))
    stepper:startAutorepeat()
    stepper:update(0.5)
    stepper:stopAutorepeat()
end)

test("slider, picker, switch, potentiometer and stepper functions answer bad argument lists with script errors", function()
    local skip = { new = true, new_local = true, delete = true }
    local track, fill, thumb = parts()
    local objects = {
        { CCControlSlider, CCControlSlider:create(track, fill, thumb) },
        { CCControlSwitch, CCControlSwitch:create(sprites(4)) },
        { CCControlPotentiometer, CCControlPotentiometer:create(track, fill, thumb) },
        { CCControlStepper, CCControlStepper:create(sprites(2)) },
    }
    for _, class in ipairs({ CCControlSlider, CCControlColourPicker, CCControlSwitch, CCControlPotentiometer,
        CCControlStepper }) do
        local bare = class:new()
        bare:autorelease()
        objects[#objects + 1] = { class, bare }
    end
    for _, o in ipairs(objects) do
        T.sweepClass(o[1], o[2], 3, skip)
    end
end)
