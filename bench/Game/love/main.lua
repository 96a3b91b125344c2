-- The smallest LÖVE game, as the client's minimal one: an empty frame. Once
-- the first frame is presented (the second update), it says so on standard
-- output, as the client's --verbose line does, and quits.
local updates = 0

function love.update()
    updates = updates + 1
    if updates == 2 then
        io.write("first frame presented\n")
        io.flush()
        love.event.quit()
    end
end

function love.draw()
end
