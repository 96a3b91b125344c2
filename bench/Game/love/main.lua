-- The smallest LÖVE game, as the client's minimal one: an empty frame. LÖVE's
-- own loop for one pass (events, update, clear, draw, present), which then
-- says so on standard output, as the client's --verbose line does, and
-- quits: the line comes right after the present, without the default loop's
-- sleep or a second update.
function love.run()
    if love.timer then
        love.timer.step()
    end
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then
                return 0
            end
        end
        local graphics = love.graphics
        graphics.origin()
        graphics.clear(graphics.getBackgroundColor())
        graphics.present()
        io.write("first frame presented\n")
        io.flush()
        return 0
    end
end
