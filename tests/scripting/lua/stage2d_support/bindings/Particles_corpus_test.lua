-- A particle system from a designer's property list, drawn and stopped
-- (files of the shared corpus, named by STAGE2D_CORPUS_DIR).

local T = testkit

local CORPUS = os.getenv("STAGE2D_CORPUS_DIR")

-- Surface pixels that differ from the cleared frame.
local function litPixels()
    local pixels = T.readPixels(0, 0, 320, 480)
    local lit = 0
    for i = 1, #pixels, 4 do
        local r, g, b = pixels:byte(i, i + 2)
        if r + g + b > 24 then
            lit = lit + 1
        end
    end
    return lit
end

test("a fire from a property list draws, then stops and draws nothing", function()
    if not CORPUS then
        return -- no corpus here
    end
    local scene = CCScene:create()
    T.runScene(scene)
    T.frame()
    local before = litPixels()

    local fire = CCParticleSystemQuad:create(CORPUS .. "/particles/zame/fire.plist")
    T.ok(fire ~= nil, "the file loads")
    T.eq(fire:getTotalParticles(), 500)
    T.eq(fire:isBlendAdditive(), true)
    T.ok(fire:getTexture() ~= nil, "its embedded image")
    fire:setSourcePosition(ccp(320, 480))
    fire:setDuration(0.5)
    scene:addChild(fire)
    for _ = 1, 20 do
        T.frame(1 / 30)
    end
    T.ok(fire:getParticleCount() > 0, "particles live")
    local lit = litPixels()
    T.ok(lit > before + 100, "the fire lights pixels: " .. lit .. " against " .. before)
    -- lit around the middle of the surface, not at its corners
    local centre = T.readPixels(120, 180, 80, 120)
    T.ok(centre:find("[\100-\255]") ~= nil, "pixels near the source")

    -- the duration has passed: no new particles, the live ones die out
    T.eq(fire:isActive(), false)
    local frames = 0
    while fire:getParticleCount() > 0 and frames < 600 do
        T.frame(1 / 30)
        frames = frames + 1
    end
    T.eq(fire:getParticleCount(), 0)
    T.frame(1 / 30)
    T.eq(litPixels(), before, "nothing drawn once it stopped")

    -- restarted, then stopped from the script
    fire:setDuration(kCCParticleDurationInfinity)
    fire:resetSystem()
    T.frame(1 / 30)
    T.frame(1 / 30)
    T.ok(fire:getParticleCount() > 0, "emitting again")
    fire:stopSystem()
    T.eq(fire:isActive(), false)
    scene:removeFromParentAndCleanup(true)
end)

test("files the reader does not take give nil", function()
    if not CORPUS then
        return
    end
    T.eq(CCParticleSystemQuad:create(CORPUS .. "/particles/starling/fire.pex"), nil)
    T.eq(CCParticleSystem:create(CORPUS .. "/particles/zame/fire.png"), nil)
    local system = CCParticleSystemQuad:create()
    T.eq(system:initWithFile(CORPUS .. "/particles/zame/galaxy.pex"), false)
    T.eq(system:initWithFile(CORPUS .. "/particles/zame/sun.plist"), true)
    T.eq(system:getTotalParticles(), 2000)
end)
