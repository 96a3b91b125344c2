-- The edit box and the boxed integer as scripts see them. Text comes through
-- the keyboard (testkit.insertText); the box sits around the design origin
-- (surface (x, y) of the 320 x 480 view is design (2x, 960 - 2y)).

local T = testkit

local function runningBox()
    local box = CCEditBox:create(CCSize(200, 40), CCScale9Sprite:create())
    local scene = CCScene:create()
    scene:addChild(box)
    T.runScene(scene)
    return box
end

test("an edit box tells its script handler began, changed, ended and return", function()
    local box = runningBox()
    T.eq(box:getScriptEditBoxHandler(), 0)
    local events = {}
    box:registerScriptEditBoxHandler(function(name, sender)
        T.ok(rawequal(sender, box), "the box is the sender")
        events[#events + 1] = name .. ":" .. box:getText()
    end)
    T.ok(box:getScriptEditBoxHandler() > 0, "a handler id")

    -- a tap opens the keyboard
    T.touch("began", { 1, 10, 478 })
    T.touch("ended", { 1, 10, 478 })
    T.eq(table.concat(events, ","), "began:")
    T.insertText("hi")
    T.insertText(" you")
    T.eq(box:getText(), "hi you")
    -- the return key ends the editing
    T.insertText("\n")
    T.eq(table.concat(events, ","), "began:,changed:hi,changed:hi you,ended:hi you,return:hi you")
    T.insertText("x")
    T.eq(box:getText(), "hi you", "no keyboard, no typing")

    -- opened from the script, closed by leaving the scene
    events = {}
    box:touchDownAction(nil, 0)
    T.insertText("!")
    box:onExit()
    T.eq(table.concat(events, ","), "began:hi you,changed:hi you!,ended:hi you!,return:hi you!")
    box:onEnter()
end)

test("a handler that closes the dialog of its box hears ended and return once each", function()
    for _, case in ipairs({ "ended", "return" }) do
        local scene = CCScene:create()
        local dialog = CCLayer:create()
        local box = CCEditBox:create(CCSize(200, 40), CCScale9Sprite:create())
        dialog:addChild(box)
        scene:addChild(dialog)
        T.runScene(scene)
        T.frames(1)
        local events = {}
        box:registerScriptEditBoxHandler(function(name)
            events[#events + 1] = name
            if name == case then
                dialog:removeFromParentAndCleanup(true)
            end
        end)
        box:touchDownAction(box, CCControlEventTouchUpInside)
        -- the player types in a later frame, the box held by its dialog alone
        box = nil
        collectgarbage()
        T.drain()
        T.insertText("Ann\n")
        T.drain()
        T.eq(table.concat(events, ","), "began,changed,ended,return", case)
        T.insertText("x")
    end
end)

test("the box keeps one handler and gives back the ids it lets go of", function()
    local box = CCEditBox:create(CCSize(100, 30), CCScale9Sprite:create())
    local base = T.handlerCount()
    local calls = {}
    box:registerScriptEditBoxHandler(function(name) calls[#calls + 1] = "first " .. name end)
    local first = box:getScriptEditBoxHandler()
    box:registerScriptEditBoxHandler(function(name) calls[#calls + 1] = "second " .. name end)
    local second = box:getScriptEditBoxHandler()
    T.ok(second ~= first, "a new id")
    T.eq(T.hasHandler(first), false, "the first id was given back")
    T.eq(T.handlerCount(), base + 1)
    box:touchDownAction(nil, 0)
    box:onExit()
    T.eq(calls[1], "second began")
    for _, call in ipairs(calls) do
        T.ok(call:find("^second"), "only the second handler")
    end
    box:unregisterScriptEditBoxHandler()
    T.eq(box:getScriptEditBoxHandler(), 0)
    T.eq(T.handlerCount(), base)
    box:unregisterScriptEditBoxHandler()
    for _, bad in ipairs({ "f", 3, {} }) do
        T.raises(function() box:registerScriptEditBoxHandler(bad) end,
            "error in function 'registerScriptEditBoxHandler'.")
    end
    T.raises(function() box:registerScriptEditBoxHandler(nil) end, "'value' expected.")
    T.eq(T.handlerCount(), base)
    -- the box gives back its id when it goes
    box:registerScriptEditBoxHandler(function() end)
    box:retain()
    T.drain()
    box:release()
    T.eq(T.handlerCount(), base)
end)

test("edit box text, placeholder, fonts and modes", function()
    local bare = CCEditBox:new()
    T.eq(bare:getText(), "", "no platform field yet")
    bare:setText("early")
    bare:delete()

    local box = CCEditBox:create(CCSize(100, 30), CCScale9Sprite:create(), CCScale9Sprite:create())
    box:setText("abc")
    T.eq(box:getText(), "abc")
    box:setText(nil)
    T.eq(box:getText(), "abc", "nil keeps the text")
    box:setPlaceHolder("name")
    T.eq(box:getPlaceHolder(), "name")
    box:setPlaceHolder(nil)
    T.eq(box:getPlaceHolder(), "name")
    box:setFont("Arial", 20.7)
    box:setFont(nil, 12)
    box:setFontName(nil)
    box:setFontSize(-1)
    box:setPlaceholderFont(nil, 10)
    box:setPlaceholderFontName("Arial")
    box:setPlaceholderFontSize(11)
    box:setFontColor(ccc3(1, 2, 3))
    box:setPlaceholderFontColor(ccc3(4, 5, 6))
    T.raises(function() box:setFontColor(nil) end, "error in function 'setFontColor'.")
    box:setMaxLength(4)
    T.eq(box:getMaxLength(), 4)
    box:setInputMode(kEditBoxInputModeNumeric)
    box:setInputFlag(kEditBoxInputFlagPassword)
    box:setReturnType(kKeyboardReturnTypeDone)
    -- any number is taken; the field treats one it does not know as its default
    box:setInputMode(99)
    box:setInputFlag(-7)
    box:setReturnType(2 ^ 40)
    box:setPosition(ccp(10, 20))
    box:setContentSize(CCSize(120, 40))
    box:setAnchorPoint(ccp(0, 0))
    box:setVisible(false)
    box:visit()
    box:setVisible(true)
    -- the maximum length holds for typing
    box:touchDownAction(box, CCControlEventTouchUpInside)
    T.insertText("12345")
    T.eq(box:getText(), "abc", "five more characters would pass the maximum")
    T.insertText("d")
    T.eq(box:getText(), "abcd")
    box:onExit()

    T.raises(function() CCEditBox:create(nil, CCScale9Sprite:create()) end, "error in function 'create'.")
    T.raises(function() CCEditBox:create(CCSize(1, 1), nil) end, "Background sprite must not be nil.")
    local uninitialised = CCEditBox:new()
    T.raises(function() uninitialised:initWithSizeAndBackgroundSprite(CCSize(1, 1), nil) end,
        "Background sprite must not be nil.")
    uninitialised:delete()
end)

test("boxed integers", function()
    T.eq(CCInteger:create(7):getValue(), 7)
    T.eq(CCInteger:create(2.9):getValue(), 2)
    T.eq(CCInteger:create(-2.9):getValue(), -2)
    T.eq(CCInteger:create(2 ^ 40):getValue(), 2147483647)
    T.eq(CCInteger:create(0 / 0):getValue(), 0)
    local made = CCInteger:new(5)
    T.eq(made:getValue(), 5)
    T.eq(made:retainCount(), 1)
    made:release()
    T.eq(CCInteger:new_local(3):getValue(), 3)
    T.eq(CCInteger(4):getValue(), 4)
    T.raises(function() CCInteger:new() end, "error in function 'new'.")
    T.raises(function() CCInteger.getValue(CCString:create("1")) end, "'const CCInteger' expected.")
    T.eq(CCInteger.delete, nil)
end)

test("edit box and integer functions answer bad argument lists with script errors", function()
    local skip = { new = true, new_local = true, delete = true, onEnter = true }
    local names = T.sweepClass(CCEditBox, runningBox(), 4, skip)
    local bare = CCEditBox:new()
    bare:autorelease()
    T.sweep(CCEditBox, names, 2, bare)
    T.sweepClass(CCInteger, CCInteger:create(1), 2, { new = true })
    for _, class in ipairs({ CCEditBoxImpl, CCEditBoxDelegate }) do
        for name, value in pairs(class) do
            T.ok(type(value) ~= "function" or name:find("^__"), "no functions: " .. name)
        end
    end
end)
