-- The game of the client's hostile-content benchmark. For a few frames it
-- shows a label and a picture, as a game that has drawn text and pictures
-- before; then, in one frame, it makes the content the benchmark names
-- (a layout added to the scene, a model, or a time line played on a node of
-- it) and plays on. Each frame from the making on is said in one line: its
-- processor time (all of the client's threads) and how far the resident
-- peak has grown over the resident size before the making. The benchmark
-- times the lines for the frames' wall time.
--
--   STAGE2D_BENCH_LAYOUT    a layout to make and add to the scene,
--   STAGE2D_BENCH_MODEL     a model to make, or
--   STAGE2D_BENCH_TIMELINE  a time line to play on a node of the scene
--   STAGE2D_BENCH_FRAMES    frames from the making on (default 10)

local WARM_FRAMES = 3
local FRAMES = tonumber(os.getenv("STAGE2D_BENCH_FRAMES") or "") or 10

local function statusMB(field)
    local file = io.open("/proc/self/status")
    local text = file and file:read("*a") or ""
    if file then
        file:close()
    end
    return (tonumber(text:match(field .. ":%s*(%d+)")) or 0) / 1024
end

-- The resident peak starts again from the resident size.
local function resetPeak()
    local file = io.open("/proc/self/clear_refs", "w")
    if file then
        file:write("5")
        file:close()
    end
end

local function say(line)
    print("bench: " .. line)
end

Application = {}

function Application.applicationDidFinishLaunching()
    local director = CCDirector:sharedDirector()
    local scene = CCScene:create()
    director:runWithScene(scene)
    local warm = CCLabelTTF:create("warm", "Arial", 20)
    warm:setPosition(100, 100)
    scene:addChild(warm)
    local picture = CCSprite:create("icon.png")
    if picture then
        picture:setPosition(200, 100)
        scene:addChild(picture)
    end

    local frame, last, base = 0, 0, 0
    director:getScheduler():scheduleScriptFunc(function()
        frame = frame + 1
        local now = os.clock()
        if frame == WARM_FRAMES then
            base = statusMB("VmRSS")
            resetPeak()
            say("making")
            last = os.clock()
            local layout = os.getenv("STAGE2D_BENCH_LAYOUT")
            local timeLine = os.getenv("STAGE2D_BENCH_TIMELINE")
            local model = os.getenv("STAGE2D_BENCH_MODEL")
            if layout then
                local node = CCNodeManager:SharedManager():CreateNode(layout)
                say(node and "made" or "not made")
                if node then
                    scene:addChild(node)
                end
            elseif model then
                local made = CCModelManager:SharedManager():CreateModel(model)
                say(made and "made" or "not made")
            elseif timeLine then
                local stage = CCNode:create()
                scene:addChild(stage)
                local played = CCATimeLineManager:SharedManager():PlayTimeLine(timeLine, stage)
                say(played and "made" or "not made")
            end
        elseif frame > WARM_FRAMES then
            say(string.format("frame %.6f %.3f", now - last, statusMB("VmHWM") - base))
            last = now
            if frame == WARM_FRAMES + FRAMES then
                say("done")
                os.exit(0)
            end
        end
    end, 0, false)
end
