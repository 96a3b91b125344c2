-- The bundled sample game. The client runs this file, then calls
-- Application.applicationDidFinishLaunching; the life-cycle calls follow.
--
-- The game server's address comes from the environment variable
-- STAGE2D_SAMPLE_SERVER ("host:port", as tools/run-sample.sh sets it for the
-- server it starts); without it the game plays offline. The game's model
-- (models/sample.xml) holds its settings and its title and panel. Text from
-- the server is shown and logged a line's worth at most: the state line
-- leaves room for what the game adds to it.

local SampleScene = require("SampleScene")
local SampleNet = require("SampleNet")

-- Game log lines go to standard output at once, so that whoever watches
-- the client sees them as they happen.
local function log(text)
    CCLuaLog("sample: " .. text)
    io.stdout:flush()
end

local timers = {}

local function schedule(fn, interval)
    timers[#timers + 1] = CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(fn, interval, false)
end

Application = {}

function Application.applicationDidFinishLaunching()
    local director = CCDirector:sharedDirector()
    local models = CCModelManager:SharedManager()
    models:StartRootModel("models/sample")
    local model = models:GetRootModel()
    local settings = model and model:GetComponent("settings")
    local hud = model and model:GetComponent("hud")
    if not (settings and hud) then
        log("the model models/sample.xml did not load")
        return
    end
    local scene, step = SampleScene.create(hud:GetRootNode(), settings:number("bunnies", 120), {
        ping = function()
            SampleNet.ping()
        end,
        quit = function()
            log("quit")
            director:endToLua()
        end,
    })
    director:runWithScene(scene)
    if step then
        schedule(step, 0)
    end

    SampleNet.start(os.getenv("STAGE2D_SAMPLE_SERVER"), {
        name = settings:text("player", "guest"),
        version = settings:text("version", "sample"),
    }, {
        connecting = function(address)
            log("connecting to " .. address)
            SampleScene.setState("connecting to " .. address, SampleScene.LAMP_CONNECTING)
        end,
        loggedIn = function(name, id, greeting)
            greeting = SampleScene.oneLine(greeting, 32)
            log("logged in as " .. name .. " (player " .. id .. "): " .. greeting)
            SampleScene.setState(greeting .. " (player " .. id .. ")", SampleScene.LAMP_ONLINE)
        end,
        refused = function(reason)
            reason = SampleScene.oneLine(reason, 32)
            log("login refused: " .. reason)
            SampleScene.setState("refused: " .. reason, SampleScene.LAMP_REFUSED)
        end,
        pong = function(sequence, count)
            log("ping " .. sequence .. " answered")
            SampleScene.showPings("ping " .. sequence .. " answered, " .. count .. " in all")
        end,
        news = function(sequence, text)
            text = SampleScene.oneLine(text)
            log("news " .. sequence .. ": " .. text)
            SampleScene.showNews(text)
        end,
        offline = function(why)
            log("offline: " .. why)
            SampleScene.setState("offline: " .. why, SampleScene.LAMP_OFFLINE)
        end,
    })
    -- a ping every few seconds while logged in
    schedule(function()
        if SampleNet.isOnline() then
            SampleNet.ping()
        end
    end, settings:number("pingSeconds", 2))
    log("started")
end

function Application.applicationDidEnterBackground()
    log("in the background")
end

function Application.applicationWillEnterForeground()
    log("back in the foreground")
end

function Application.applicationWillDestroyed()
    local scheduler = CCDirector:sharedDirector():getScheduler()
    for _, id in ipairs(timers) do
        scheduler:unscheduleScriptEntry(id)
    end
    timers = {}
    SampleNet.stop()
    CCModelManager:SharedManager():EndRootModel()
    log("goodbye")
end
