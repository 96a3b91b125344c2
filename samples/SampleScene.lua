-- The sample's one scene, 640 x 960 design points: a row of sprites cut from
-- the sprite sheet, each with an action; a panel showing the server's state;
-- a field of bouncing sprites moved by a timer, with the player's sprite
-- jumping where the field is touched; and a menu.

local SampleScene = {}

local WIDTH, HEIGHT = 640, 960
local FONT = "Arial"
local MENU_HEIGHT = 120

-- The state colours of the panel's lamp.
SampleScene.LAMP_OFFLINE = ccc3(128, 128, 128)
SampleScene.LAMP_CONNECTING = ccc3(255, 200, 40)
SampleScene.LAMP_ONLINE = ccc3(60, 220, 90)
SampleScene.LAMP_REFUSED = ccc3(230, 50, 50)

local panel = {}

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

local function label(text, size, x, y, anchorX)
    local l = CCLabelTTF:create(text, FONT, size)
    l:setAnchorPoint(ccp(anchorX or 0.5, 0.5))
    l:setPosition(ccp(x, y))
    return l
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

-- The server panel: a lamp, the state, the latest news and the pings.
local function addPanel(parent)
    local back = CCLayerColor:create(ccc4(14, 20, 48, 255), 600, 150)
    back:setPosition(ccp(20, 600))
    parent:addChild(back, 1)
    panel.lamp = CCLayerColor:create(ccc4(0, 0, 0, 255), 40, 40)
    panel.lamp:setPosition(ccp(40, 695))
    parent:addChild(panel.lamp, 2)
    panel.state = label("", 26, 100, 715, 0)
    panel.news = label("no news", 22, 40, 665, 0)
    panel.pings = label("no pings", 22, 40, 630, 0)
    parent:addChild(panel.state, 2)
    parent:addChild(panel.news, 2)
    parent:addChild(panel.pings, 2)
end

-- Sprites falling under gravity and bouncing inside an area, moved by a
-- timer every frame; the player's sprite jumps in place and goes where the
-- field is touched.
local FIELD = { left = 20, bottom = 130, right = WIDTH - 20, top = 520 }

local function addField(parent, sheet)
    local random = numbers(7)
    local batch = CCSpriteBatchNode:createWithTexture(sheet, 0)
    parent:addChild(batch, 3)
    local bodies = {}
    for i = 1, 120 do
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

-- Builds the scene; `actions` holds the menu's ping() and quit(). Returns
-- the scene and the function the field's timer calls each frame.
function SampleScene.create(actions)
    local scene = CCScene:create()
    local background = CCLayerGradient:create(ccc4(20, 28, 70, 255), ccc4(60, 100, 160, 255))
    scene:addChild(background, -1)
    scene:addChild(label("stage2d sample", 40, WIDTH / 2, 915), 2)

    local frames = CCSpriteFrameCache:sharedSpriteFrameCache()
    frames:addSpriteFramesWithFile("sprites.plist")
    local bunny = frames:spriteFrameByName("bunny.png")
    addPanel(scene)
    SampleScene.setState("offline", SampleScene.LAMP_OFFLINE)
    local step = nil
    if bunny then
        addShowcase(scene)
        step = addField(scene, bunny:getTexture())
    else
        CCLuaLog("sample: the sprite sheet sprites.plist did not load")
    end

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

function SampleScene.setState(text, lamp)
    panel.state:setString(text)
    panel.lamp:setColor(lamp)
end

-- The latest news, and a star rising above the lamp.
function SampleScene.showNews(text)
    panel.news:setString(text)
    local parent = panel.lamp:getParent()
    local star = sprite("star.png")
    if not (parent and star) then
        return
    end
    star:setPosition(ccp(60, 780))
    local actions = CCArray:create()
    actions:addObject(CCSpawn:createWithTwoActions(CCMoveBy:create(1.2, ccp(0, 160)), CCFadeOut:create(1.2)))
    actions:addObject(CCCallFuncN:create(function(node)
        node:removeFromParentAndCleanup(true)
    end))
    star:runAction(CCSequence:create(actions))
    parent:addChild(star, 2)
end

function SampleScene.showPings(text)
    panel.pings:setString(text)
end

return SampleScene
