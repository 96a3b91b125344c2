-- The bunnymark on LÖVE, for comparison with the engine's: the same bodies
-- (../lua/bodies.lua, as the Lua-driven bunnymark's) and the same 26 x 37
-- picture, each bunny drawn with love.graphics.draw (LÖVE batches them
-- itself).
--
--   love bench/bunnymark/love SPRITES FRAMES WARMUP
--
-- Prints one line like the engine's bunnymark program: the frame time is one
-- pass of the loop (events, update, clear, draw, present), without the
-- sleep of LÖVE's default loop.

local W, H = 640, 960
local BW, BH = 26, 37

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
    local xs, ys, step = dofile(love.filesystem.getSource() .. "/../lua/bodies.lua")(n)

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
                "renderer=love window=1 synchronous=1 no_driver=0 sprites=%d frames=%d warmup=%d mean_ms=%.4f median_ms=%.4f min_ms=%.4f p90_ms=%.4f",
                n, frames, warmup, total / #times, sorted[math.floor(#sorted / 2) + 1], sorted[1],
                sorted[math.floor(#sorted * 9 / 10) + 1]))
            io.stdout:flush()
            return 0
        end
    end
end
