-- The sample's one scene, 640 x 960 design points: a row of sprites cut from
-- the sprite sheet, each with an action; the title and a panel showing the
-- server's state (the layout ui/hud.xml, brought in by the time line
-- anim/title.xml); a field of bouncing sprites moved by a timer, with the
-- player's sprite jumping where the field is touched; and a menu.

local SampleScene = {}

local WIDTH, HEIGHT = 640, 960
local FONT = "Arial"
local MENU_HEIGHT = 120

-- The state colours of the panel's lamp.
SampleScene.LAMP_OFFLINE = ccc3(128, 128, 128)
SampleScene.LAMP_CONNECTING = ccc3(255, 200, 40)
SampleScene.LAMP_ONLINE = ccc3(60, 220, 90)
SampleScene.LAMP_REFUSED = ccc3(230, 50, 50)

local hud = nil

-- A run of numbers from a seed, the same on every machine.
local function numbers(seed)
    local x = seed
    return function()
        x = x * 16807 % 2147483647
        return x / 2147483647
    end
end

local function sprite(frame)
    return CCSprite:createWithSpriteFrameName(frame)
end

local function forever(...)
    local actions = CCArray:create()
    for _, action in ipairs({ ... }) do
        actions:addObject(action)
    end
    return CCRepeatForever:create(CCSequence:create(actions))
end

-- A row of five sprites: turning, flipping, pulsing, fading and tinting.
local function addShowcase(parent)
    local row = { "ball.png", "gem.png", "star.png", "heart.png", "crate.png" }
    local s = {}
    for i, frame in ipairs(row) do
        s[i] = sprite(frame)
        s[i]:setPosition(ccp(80 + (i - 1) * 120, 820))
        s[i]:setScale(1.4)
        parent:addChild(s[i], 2)
    end
    s[1]:runAction(CCRepeatForever:create(CCRotateBy:create(2, 360)))
    s[2]:runAction(forever(CCDelayTime:create(0.4), CCFlipX:create(true), CCDelayTime:create(0.4),
        CCFlipX:create(false)))
    s[3]:runAction(forever(CCScaleTo:create(0.5, 1.8), CCScaleTo:create(0.5, 1.2)))
    s[4]:runAction(forever(CCFadeTo:create(0.6, 90), CCFadeTo:create(0.6, 255)))
    s[5]:runAction(forever(CCTintTo:create(0.7, 120, 200, 255), CCTintTo:create(0.7, 255, 255, 255)))
end

-- Sprites falling under gravity and bouncing inside an area, moved by a
-- timer every frame; the player's sprite jumps in place and goes where the
-- field is touched.
local FIELD = { left = 20, bottom = 130, right = WIDTH - 20, top = 520 }

local function addField(parent, sheet, count)
    local random = numbers(7)
    local batch = CCSpriteBatchNode:createWithTexture(sheet, 0)
    parent:addChild(batch, 3)
    local bodies = {}
    for i = 1, count do
        local s = sprite("bunny.png")
        s:setAnchorPoint(ccp(0.5, 0))
        s:setPosition(ccp(FIELD.left + random() * (FIELD.right - FIELD.left),
            FIELD.bottom + (0.5 + 0.5 * random()) * (FIELD.top - FIELD.bottom)))
        batch:addChild(s)
        bodies[i] = { sprite = s, vx = (random() - 0.5) * 600, vy = (random() - 0.5) * 300 }
    end

    local player = sprite("bunny.png")
    player:setColor(ccc3(255, 150, 190))
    player:setScale(1.5)
    player:setAnchorPoint(ccp(0.5, 0))
    player:setPosition(ccp(WIDTH / 2, FIELD.bottom))
    player:runAction(CCRepeatForever:create(CCJumpBy:create(0.8, ccp(0, 0), 60, 1)))
    parent:addChild(player, 4)

    local gravity = -1500
    local function step(dt)
        for _, b in ipairs(bodies) do
            local x, y = b.sprite:getPosition()
            x = x + b.vx * dt
            y = y + b.vy * dt
            b.vy = b.vy + gravity * dt
            if x > FIELD.right then
                b.vx, x = -b.vx, FIELD.right
            elseif x < FIELD.left then
                b.vx, x = -b.vx, FIELD.left
            end
            if y < FIELD.bottom then
                b.vy, y = -b.vy * 0.85, FIELD.bottom
                if random() < 0.5 then
                    b.vy = b.vy + 200 + random() * 400
                end
            elseif y > FIELD.top then
                b.vy, y = 0, FIELD.top
            end
            b.sprite:setPosition(x, y)
        end
    end

    -- a touch in the field (above the menu's strip): the player's sprite
    -- goes there
    local touch = CCLayer:create()
    touch:setPosition(ccp(0, MENU_HEIGHT))
    touch:setContentSize(CCSize(WIDTH, FIELD.top - MENU_HEIGHT))
    touch:setTouchEnabled(true)
    touch:setTouchPassThrough(false)
    touch:registerScriptTouchHandler(function(eventType, x, y)
        if eventType == 0 then
            local to = ccp(math.max(FIELD.left, math.min(FIELD.right, x)), FIELD.bottom)
            player:stopActionByTag(1)
            local move = CCMoveTo:create(0.3, to)
            move:setTag(1)
            player:runAction(move)
        end
        return true
    end)
    parent:addChild(touch, 5)
    return step
end

-- Builds the scene around `theHud`, the root of the layout ui/hud.xml,
-- with `bunnies` sprites in the field; `actions` holds the menu's ping()
-- and quit(). Returns the scene and the function the field's timer calls
-- each frame.
function SampleScene.create(theHud, bunnies, actions)
    local scene = CCScene:create()
    local background = CCLayerGradient:create(ccc4(20, 28, 70, 255), ccc4(60, 100, 160, 255))
    scene:addChild(background, -1)

    local frames = CCSpriteFrameCache:sharedSpriteFrameCache()
    frames:addSpriteFramesWithFile("sprites.plist")
    local bunny = frames:spriteFrameByName("bunny.png")
    local step = nil
    if bunny then
        addShowcase(scene)
        step = addField(scene, bunny:getTexture(), bunnies)
    else
        CCLuaLog("sample: the sprite sheet sprites.plist did not load")
    end
    hud = theHud
    scene:addChild(hud, 2)
    SampleScene.setState("offline", SampleScene.LAMP_OFFLINE)
    CCATimeLineManager:SharedManager():PlayTimeLine("anim/title", hud)

    -- the menu covers the strip below the field
    local ping = CCMenuItemLabel:create(CCLabelTTF:create("Ping", FONT, 36))
    ping:setPosition(ccp(WIDTH / 2 - 120, 60))
    ping:registerScriptTapHandler(actions.ping)
    local quit = CCMenuItemLabel:create(CCLabelTTF:create("Quit", FONT, 36))
    quit:setPosition(ccp(WIDTH / 2 + 120, 60))
    quit:registerScriptTapHandler(actions.quit)
    local menu = CCMenu:create()
    menu:addChild(ping)
    menu:addChild(quit)
    menu:setPosition(ccp(0, 0))
    menu:setContentSize(CCSize(WIDTH, MENU_HEIGHT))
    scene:addChild(menu, 6)
    return scene, step
end

-- At most `chars` characters of text (default 40, what a line of the
-- panel holds) up to its first line break, whole UTF-8 sequences, "..."
-- marking a cut, other control characters as spaces. Text from the server
-- may be of any length, and a label lays out all it is given.
function SampleScene.oneLine(text, chars)
    text = tostring(text)
    chars = chars or 40
    local cut = false
    local lineEnd = text:find("[\r\n]")
    if lineEnd then
        text, cut = text:sub(1, lineEnd - 1), true
    end
    -- A character starts at any byte but a continuation byte (128 to 191)
    -- and is at most 4 bytes long: no more than that many bytes are looked
    -- at, or kept.
    local count, bytes = 0, math.min(#text, chars * 4)
    for i = 1, bytes do
        local b = text:byte(i)
        if b < 128 or b > 191 then
            if count == chars then
                bytes = i - 1
                break
            end
            count = count + 1
        end
    end
    cut = cut or bytes < #text
    text = text:sub(1, bytes):gsub("%c", " ")
    return cut and text .. "..." or text
end

function SampleScene.setState(text, lamp)
    hud:setState(text, lamp)
end

function SampleScene.showNews(text)
    hud:showNews(text)
end

function SampleScene.showPings(text)
    hud:showPings(text)
end

return SampleScene
