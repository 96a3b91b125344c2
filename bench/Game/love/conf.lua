-- A 640 x 960 window, as the client's, with LÖVE's other defaults.
function love.conf(t)
    t.identity = "stage2d-first-frame"
    t.window.title = "love first frame"
    t.window.width = 640
    t.window.height = 960
end
