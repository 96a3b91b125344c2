-- The bunnymark on LÖVE, for comparison with the engine's: the same bodies
-- (the same generator, per-frame steps) and the same 26 x 37 picture, each
-- bunny drawn with love.graphics.draw (LÖVE batches them itself).
--
--   love bench/bunnymark/love SPRITES FRAMES WARMUP
--
-- Prints one line like the engine's bunnymark program: the frame time is one
-- pass of the loop (events, update, clear, draw, present), without the
-- sleep of LÖVE's default loop.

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

local function bunnyImage()
    local data = love.image.newImageData(BW, BH)
    data:mapPixel(function(x, y)
        local dx = (x - 12.5) / 11
        local dy = (y - 25) / 11
        local ear = y < 14 and (x == 8 or x == 9 or x == 16 or x == 17)
        if dx * dx + dy * dy <= 1 or ear then
            return 250 / 255, 250 / 255, 1, 1
        end
        return 0, 0, 0, 0
    end)
    return love.graphics.newImage(data)
end

function love.run()
    local args = arg or {}
    local n = tonumber(args[2]) or 10000
    local frames = tonumber(args[3]) or 300
    local warmup = tonumber(args[4]) or 60

    local image = bunnyImage()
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

    local times = {}
    local done = 0
    local getTime = love.timer.getTime
    local graphics = love.graphics
    local last = getTime()

    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return 0 end
        end
        step()
        graphics.origin()
        graphics.clear(0, 0, 0, 1)
        for i = 1, n do
            graphics.draw(image, xs[i], H - BH - ys[i])
        end
        graphics.present()

        local now = getTime()
        done = done + 1
        if done > warmup then
            times[#times + 1] = (now - last) * 1000
        end
        last = now
        if #times >= frames then
            local sorted, total = {}, 0
            for i, t in ipairs(times) do sorted[i] = t; total = total + t end
            table.sort(sorted)
            print(string.format(
                "renderer=love window=1 no_driver=0 sprites=%d frames=%d warmup=%d mean_ms=%.4f median_ms=%.4f min_ms=%.4f p90_ms=%.4f",
                n, frames, warmup, total / #times, sorted[math.floor(#sorted / 2) + 1], sorted[1],
                sorted[math.floor(#sorted * 9 / 10) + 1]))
            io.stdout:flush()
            return 0
        end
    end
end
