-- The bundled sample game's data files, touches and menu, offline, in the
-- test driver's script host (320 x 480 view showing the 640 x 960 design
-- area).

local T = testkit
local game = T.scriptDir() .. "../../../samples/"
CCFileUtils:sharedFileUtils():addSearchPath(game)
package.path = game .. "?.lua;" .. package.path
dofile(game .. "Application.lua")

-- The sprite tinted as the player's.
local function player(scene)
    local children = scene:getChildren()
    for i = 0, children:count() - 1 do
        local node = tolua.cast(children:objectAtIndex(i), "CCNode")
        if tolua.type(node) == "CCSprite" then
            local c = tolua.cast(node, "CCSprite"):getColor()
            if c.r == 255 and c.g == 150 and c.b == 190 then
                return node
            end
        end
    end
end

-- A tap at a design point.
local function tap(x, y)
    T.touch("began", { 1, x / 2, (960 - y) / 2 })
    T.touch("ended", { 1, x / 2, (960 - y) / 2 })
end

test("a touch in the field sends the player's sprite there; Quit ends the game", function()
    Application.applicationDidFinishLaunching()
    T.frames(2)
    local scene = CCDirector:sharedDirector():getRunningScene()
    T.ok(scene, "a scene runs")
    local sprite = player(scene)
    T.ok(sprite, "the player's sprite")
    T.near(sprite:getPositionX(), 320, 0.5, "at the start")

    tap(100, 300)
    T.frames(30)
    T.near(sprite:getPositionX(), 100, 0.5, "after the touch")
    tap(700, 300)  -- outside the view: nothing
    tap(630, 200)
    T.frames(30)
    T.near(sprite:getPositionX(), 620, 0.5, "kept inside the field")

    -- the menu's strip takes taps only on its items
    tap(320, 60)
    T.frames(30)
    T.near(sprite:getPositionX(), 620, 0.5, "a tap between the items")
    local ended = 0
    local endToLua = CCDirector.endToLua
    CCDirector.endToLua = function() ended = ended + 1 end
    tap(200, 60)  -- Ping: offline, nothing happens
    T.eq(ended, 0, "after Ping")
    tap(440, 60)
    CCDirector.endToLua = endToLua
    T.eq(ended, 1, "Quit ends the game")
    Application.applicationWillDestroyed()
end)

test("the model gives the settings and the panel; the time line brings in the title", function()
    Application.applicationDidFinishLaunching()
    local models = CCModelManager:SharedManager()
    local model = models:GetRootModel()
    T.eq(model:GetName(), "", "the root model")
    local settings = model:GetComponent("settings")
    T.eq(tolua.type(settings), "CCMScriptComponent", "settings")
    T.eq(settings.player, "guest", "the player, as text")
    T.eq(settings.bunnies, "120", "a number stays text in the object")
    T.eq(settings:number("bunnies", 0), 120, "its class reads it as a number")
    T.eq(settings:number("missing", 7), 7, "a setting that is not there")
    local hud = model:GetComponent("hud"):GetRootNode()
    T.eq(hud.state:getString(), "offline: no game server given", "the panel's state")
    T.eq(hud.news:getString(), "no news", "the panel's news")
    T.near(hud.title:getScale(), 0.2, 1e-6, "the title starts small")
    T.eq(hud.rule:getScaleX(), 0, "the rule starts closed")

    T.frame(0.3)
    T.near(hud.title:getScale(), 1.15, 1e-3, "the title at its largest")
    T.frames(10)
    T.near(hud.title:getScale(), 1, 1e-6, "the title at its size")
    T.near(hud.rule:getScaleX(), 1, 1e-6, "the rule open")
    local c = hud.title:getColor()
    T.eq(c.r + c.g + c.b, 3 * 255, "the title white")
    local scene = CCDirector:sharedDirector():getRunningScene()
    T.eq(hud:getParent(), scene, "the panel is in the scene")
    local batched = 0
    local children = scene:getChildren()
    for i = 0, children:count() - 1 do
        local node = tolua.cast(children:objectAtIndex(i), "CCNode")
        if tolua.type(node) == "CCSpriteBatchNode" then
            batched = node:getChildrenCount()
        end
    end
    T.eq(batched, 120, "the field's sprites, as many as the settings say")

    hud:showNews("all quiet")
    T.eq(hud.news:getString(), "all quiet", "news")
    local count = scene:getChildrenCount()
    Application.applicationWillDestroyed()
    T.eq(models:GetRootModel(), nil, "the model ends with the game")
    T.eq(scene:getChildrenCount(), count - 1, "and takes its panel out of the scene")
    T.raises(function() hud:getParent() end, "invalid 'self' in function 'getParent'") -- and lets it go
end)
