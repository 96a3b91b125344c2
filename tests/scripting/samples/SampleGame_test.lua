-- The bundled sample game's touches and menu, offline, in the test driver's
-- script host (320 x 480 view showing the 640 x 960 design area).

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
