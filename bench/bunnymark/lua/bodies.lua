-- The bunnymark's bodies for its Lua scripts (the Lua-driven bunnymark and
-- LÖVE's): the C++ programs' generator and per-frame steps, in double
-- precision.
--
--   local xs, ys, step = dofile(".../bodies.lua")(n)
--
-- xs[i], ys[i] are body i's lower left corner, y upwards; step() moves
-- every body one frame.

local W, H = 640, 960
local BW, BH = 26, 37
local MAXX, MAXY = W - BW, H - BH
local GRAVITY = 0.75

return function(n)
    -- exact in doubles: the product is taken in 16-bit halves so that no
    -- step exceeds 2^53
    local seed = 12345
    local function random()
        local lo, hi = seed % 65536, math.floor(seed / 65536)
        seed = ((hi * 1103515245) % 65536 * 65536 + lo * 1103515245 + 12345) % 4294967296
        return math.floor(seed / 256) % 65536 / 65536
    end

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

    return xs, ys, step
end
