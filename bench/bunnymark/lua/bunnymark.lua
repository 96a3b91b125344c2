-- The bunnymark driven from Lua through the engine's script library: the
-- sprites in one batch node, the bodies moved in Lua each frame (the same
-- generator and steps as the LÖVE script) and every sprite placed with
-- setPosition. Run by the bunnymark program's `lua` renderer, which sets
-- BUNNYMARK_SPRITES and BUNNYMARK_PICTURE and times the director's frames.

local W, H = 640, 960
local BW, BH = 26, 37
local MAXX, MAXY = W - BW, H - BH
local GRAVITY = 0.75

-- The C++ programs' generator, exact in doubles: the product is taken in
-- 16-bit halves so that no step exceeds 2^53.
local seed = 12345
local function random()
    local lo, hi = seed % 65536, math.floor(seed / 65536)
    seed = ((hi * 1103515245) % 65536 * 65536 + lo * 1103515245 + 12345) % 4294967296
    return math.floor(seed / 256) % 65536 / 65536
end

local n = BUNNYMARK_SPRITES
local xs, ys, vxs, vys = {}, {}, {}, {}
for i = 1, n do
    xs[i] = random() * MAXX
    ys[i] = random() * MAXY
    vxs[i] = random() * 10
    vys[i] = random() * 10 - 5
end

local function step()
    for i = 1, n do
        local x, y, vx, vy = xs[i] + vxs[i], ys[i] + vys[i], vxs[i], vys[i] - GRAVITY
        if x > MAXX then
            vx = -vx; x = MAXX
        elseif x < 0 then
            vx = -vx; x = 0
        end
        if y < 0 then
            vy = -vy * 0.85; y = 0
            if random() > 0.5 then vy = vy + random() * 6 end
        elseif y > MAXY then
            vy = 0; y = MAXY
        end
        xs[i], ys[i], vxs[i], vys[i] = x, y, vx, vy
    end
end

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
