-- The bunnymark driven from Lua through the engine's script library: the
-- sprites in one batch node, the bodies moved in Lua each frame (bodies.lua,
-- as in LÖVE's script) and every sprite placed with setPosition. Run by the
-- bunnymark program's `lua` renderer, which sets BUNNYMARK_SPRITES and
-- BUNNYMARK_PICTURE and times the director's frames.

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "./"
local n = BUNNYMARK_SPRITES
local xs, ys, step = dofile(here .. "bodies.lua")(n)

local texture = CCTextureCache:sharedTextureCache():addImage(BUNNYMARK_PICTURE)
assert(texture, "cannot load " .. tostring(BUNNYMARK_PICTURE))
local scene = CCScene:create()
local batch = CCSpriteBatchNode:createWithTexture(texture, math.max(n, 1))
local sprites = {}
local origin = ccp(0, 0)
for i = 1, n do
    local sprite = CCSprite:createWithTexture(texture)
    sprite:setAnchorPoint(origin)
    sprite:setPosition(xs[i], ys[i])
    batch:addChild(sprite)
    sprites[i] = sprite
end
scene:addChild(batch)

scene:scheduleUpdateWithPriorityLua(function()
    step()
    for i = 1, n do
        sprites[i]:setPosition(xs[i], ys[i])
    end
end, 0)

CCDirector:sharedDirector():runWithScene(scene)
