-- The LÖVE side of the bunnymark: a 640 x 960 window without vsync, only
-- the modules the benchmark uses.
function love.conf(t)
    t.identity = "stage2d-bunnymark"
    t.window.title = "love bunnymark"
    t.window.width = 640
    t.window.height = 960
    t.window.vsync = 0
    t.window.resizable = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
    t.modules.mouse = false
end
