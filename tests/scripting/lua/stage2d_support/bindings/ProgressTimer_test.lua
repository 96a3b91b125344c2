-- The progress timer and the text field as scripts see them.

local T = testkit

test("a progress timer starts radial at zero and clamps what it is given", function()
    local sprite = CCSprite:create()
    local timer = CCProgressTimer:create(sprite)
    T.eq(timer:getType(), kCCProgressTimerTypeRadial)
    T.eq(timer:getPercentage(), 0)
    T.eq(timer:getMidpoint().x, 0.5)
    T.eq(timer:getMidpoint().y, 0.5)
    T.eq(timer:getBarChangeRate().x, 1)
    T.eq(timer:isReverseDirection(), false)
    T.ok(rawequal(timer:getSprite(), sprite), "the sprite it shows")

    for _, case in ipairs({ { 150, 100 }, { -5, 0 }, { 42.5, 42.5 } }) do
        timer:setPercentage(case[1])
        T.eq(timer:getPercentage(), case[2], "percentage " .. tostring(case[1]))
    end
    timer:setPercentage(0 / 0)
    local nan = timer:getPercentage()
    T.ok(nan == nan and nan >= 0 and nan <= 100, "not a number still gives a percentage")
    timer:setMidpoint(ccp(2, -1))
    T.eq(timer:getMidpoint().x, 1)
    T.eq(timer:getMidpoint().y, 0)
    timer:setBarChangeRate(ccp(0, 1))
    T.eq(timer:getBarChangeRate().x, 0)
    timer:setType(kCCProgressTimerTypeBar)
    T.eq(timer:getType(), 1)
    -- any number is a type; one the timer does not know draws nothing
    timer:setType(9)
    T.eq(timer:getType(), 9)
    timer:setReverseDirection(true)
    T.eq(timer:isReverseDirection(), true)
    timer:setReverseProgress(false)
    T.eq(timer:isReverseDirection(), false)
    timer:setAnchorPoint(ccp(0, 1))
    T.raises(function() timer:setAnchorPoint(nil) end, "error in function 'setAnchorPoint'.")

    timer:setOpacity(256)
    T.eq(timer:getOpacity(), 0)
    timer:setOpacity(255)
    T.eq(timer:getOpacity(), 255)
    timer:setOpacityModifyRGB(true)
    T.eq(timer:isOpacityModifyRGB(), false)
    local colour = timer:getColor()
    T.eq(tolua.type(colour), "const ccColor3B")
    timer:setColor(ccc3(10, 20, 30))
    T.eq(colour.g, 20, "a reference follows the timer's colour")

    -- without a sprite: nothing to show, nothing to crash on
    local empty = CCProgressTimer:create(nil)
    T.eq(empty:getSprite(), nil)
    empty:setPercentage(50)
    timer:setSprite(nil)
    T.eq(timer:getSprite(), nil)
    local scene = CCScene:create()
    scene:addChild(empty)
    scene:addChild(timer)
    T.runScene(scene)
    T.frame()
end)

test("a text field counts characters and keeps its placeholder colour as a copy", function()
    local field = CCTextFieldTTF:textFieldWithPlaceHolder("name", "Arial", 20)
    T.eq(tolua.type(field), "CCTextFieldTTF")
    T.eq(field:getPlaceHolder(), "name")
    T.eq(field:getString(), "")
    T.eq(field:getCharCount(), 0)
    field:setString("\228\189\160\229\165\189")
    T.eq(field:getCharCount(), 2)
    T.eq(field:getString(), "\228\189\160\229\165\189")
    field:setString(nil)
    T.eq(field:getString(), "")
    field:setPlaceHolder("other")
    T.eq(field:getPlaceHolder(), "other")
    field:setPlaceHolder(nil)

    local colour = field:getColorSpaceHolder()
    field:setColorSpaceHolder(ccc3(1, 2, 3))
    T.ok(colour.r ~= 1 or colour.b ~= 3, "a copy keeps its value")
    T.eq(field:getColorSpaceHolder().b, 3)
    T.raises(function() field:setColorSpaceHolder(nil) end, "error in function 'setColorSpaceHolder'.")

    local wide = CCTextFieldTTF:textFieldWithPlaceHolder("wide", CCSize(200, 40), kCCTextAlignmentRight, "Arial", 20)
    T.eq(wide:getPlaceHolder(), "wide")
    T.raises(function() CCTextFieldTTF:textFieldWithPlaceHolder("a", "Arial", 20, 1) end,
        "error in function 'textFieldWithPlaceHolder'.")

    -- the keyboard: attached fields receive typed text
    local scene = CCScene:create()
    scene:addChild(field)
    T.runScene(scene)
    T.eq(field:attachWithIME(), true)
    T.insertText("ab")
    T.eq(field:getString(), "ab")
    T.eq(field:detachWithIME(), true)
    T.insertText("c")
    T.eq(field:getString(), "ab")
end)

test("progress timer and text field functions answer bad argument lists with script errors", function()
    local timer = CCProgressTimer:create(CCSprite:create())
    local timerNames = { "getType", "getPercentage", "getSprite", "setPercentage", "setSprite", "setType",
        "setReverseProgress", "setAnchorPoint", "setColor", "getColor", "getOpacity", "setOpacity",
        "setOpacityModifyRGB", "isOpacityModifyRGB", "create", "getMidpoint", "setMidpoint", "getBarChangeRate",
        "setBarChangeRate", "isReverseDirection", "setReverseDirection" }
    T.sweep(CCProgressTimer, timerNames, 3, timer)
    T.sweep(CCProgressTimer, { "create" }, 2)
    local fieldNames = { "attachWithIME", "detachWithIME", "getCharCount", "setColorSpaceHolder",
        "getColorSpaceHolder", "setString", "getString", "setPlaceHolder", "getPlaceHolder", "textFieldWithPlaceHolder" }
    T.sweep(CCTextFieldTTF, fieldNames, 3, CCTextFieldTTF:textFieldWithPlaceHolder("p", "Arial", 12))
    T.sweep(CCTextFieldTTF, { "textFieldWithPlaceHolder" }, 5)
    local calls, raised = T.sweep(CCProgressTimer, timerNames, 1, false)
    T.eq(raised, calls)
    calls, raised = T.sweep(CCTextFieldTTF, fieldNames, 1, false)
    T.eq(raised, calls)
end)
