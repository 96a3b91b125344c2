-- Particle systems, presets and the particle batch node as scripts see them.

local T = testkit

local FLOAT_PROPERTIES = { "Speed", "SpeedVar", "TangentialAccel", "TangentialAccelVar", "RadialAccel",
    "RadialAccelVar", "StartRadius", "StartRadiusVar", "EndRadius", "EndRadiusVar", "RotatePerSecond",
    "RotatePerSecondVar", "Duration", "Life", "LifeVar", "Angle", "AngleVar", "StartSize", "StartSizeVar",
    "EndSize", "EndSizeVar", "StartSpin", "StartSpinVar", "EndSpin", "EndSpinVar", "EmissionRate" }

test("every number property keeps what is set, both emitter modes apart", function()
    local p = CCParticleSystemQuad:create()
    for i, name in ipairs(FLOAT_PROPERTIES) do
        p["set" .. name](p, i + 0.5)
    end
    for i, name in ipairs(FLOAT_PROPERTIES) do
        T.eq(p["get" .. name](p), i + 0.5, name)
    end
    -- single precision on the way in
    p:setSpeed(0.1)
    T.ok(p:getSpeed() ~= 0.1 and math.abs(p:getSpeed() - 0.1) < 1e-7, "speed is a float")
    p:setEmitterMode(kCCParticleModeRadius)
    T.eq(p:getEmitterMode(), 1)
    T.eq(p:getSpeedVar(), 2.5, "gravity values stay readable in radius mode")
    p:setAutoRemoveOnFinish(true)
    T.eq(p:isAutoRemoveOnFinish(), true)
    p:setPositionType(kCCPositionTypeGrouped)
    T.eq(p:getPositionType(), 2)
    -- any number reaches the position type; the system moves it as grouped
    p:setPositionType(7)
    T.eq(p:getPositionType(), 7)
    p:setPositionType(-1)
    T.eq(p:getPositionType(), -1)
end)

test("gravity and colours are references, positions and blend functions copies", function()
    local p = CCParticleSystemQuad:create()
    local gravity = p:getGravity()
    T.eq(tolua.type(gravity), "const CCPoint")
    p:setGravity(ccp(3, -4))
    T.eq(gravity.x, 3)
    T.eq(gravity.y, -4)
    local colour = p:getStartColor()
    T.eq(tolua.type(colour), "const ccColor4F")
    p:setStartColor(ccc4f(0.5, 0.25, 1, 0.75))
    T.eq(colour.r, 0.5)
    T.eq(colour.a, 0.75)
    for _, name in ipairs({ "StartColorVar", "EndColor", "EndColorVar" }) do
        p["set" .. name](p, ccc4f(0.125, 0, 0, 1))
        T.eq(p["get" .. name](p).r, 0.125, name)
    end
    local source = p:getSourcePosition()
    T.eq(tolua.type(source), "CCPoint")
    p:setSourcePosition(ccp(5, 6))
    T.eq(source.x, 0, "a copy keeps its value")
    T.eq(p:getSourcePosition().y, 6)
    p:setPosVar(ccp(7, 8))
    T.eq(p:getPosVar().x, 7)
    -- a read-only point is no point for the position setters
    T.raises(function() p:setSourcePosition(p:getGravity()) end, "error in function 'setSourcePosition'.")
    T.raises(function() p:setPosVar(p:getGravity()) end, "error in function 'setPosVar'.")
    p:setGravity(ccp(1, 1))
    T.raises(function() p:setGravity(nil) end, "'value' expected")

    T.eq(p:getBlendEquation(), 32774)
    p:setBlendEquation(32778)
    T.eq(p:getBlendEquation(), 32778)
    p:setBlendAdditive(true)
    T.eq(p:isBlendAdditive(), true)
    local blend = p:getBlendFunc()
    T.eq(blend.src, GL_SRC_ALPHA)
    T.eq(blend.dst, GL_ONE)
    p:setBlendAdditive(false)
    T.eq(blend.dst, GL_ONE, "a copy")
    T.eq(p:getBlendFunc().dst, GL_ONE_MINUS_SRC_ALPHA)
    T.eq(p:isBlendAdditive(), false)
end)

test("create overloads, presets and what fails", function()
    T.eq(CCParticleSystemQuad:create():getTotalParticles(), 150)
    T.eq(CCParticleSystemQuad:create("no such.plist"), nil)
    T.eq(CCParticleSystem:create("no such.plist"), nil)
    T.eq(CCParticleSystemQuad:create(nil), nil)
    T.raises(function() CCParticleSystemQuad:create({}) end, "error in function 'create'.")
    local presets = { CCParticleFire = 250, CCParticleFireworks = 1500, CCParticleSun = 350, CCParticleGalaxy = 200,
        CCParticleFlower = 250, CCParticleMeteor = 150, CCParticleSpiral = 500, CCParticleExplosion = 700,
        CCParticleSmoke = 200, CCParticleSnow = 700, CCParticleRain = 1000 }
    for name, count in pairs(presets) do
        local preset = _G[name]:create()
        T.eq(tolua.type(preset), name)
        T.eq(preset:getTotalParticles(), count, name)
        T.ok(preset:getTexture() ~= nil, name .. " has its texture")
        -- the preset's own create hides the file form
        T.raises(function() _G[name]:create("fire.plist") end, "error in function 'create'.")
    end
    local fire = CCParticleFire:create()
    T.eq(fire:getTag(), -1, "node functions reach a preset")
    T.eq(fire:isActive(), true)
    fire:stopSystem()
    T.eq(fire:isActive(), false)
    fire:resetSystem()
    T.eq(fire:isActive(), true)
    T.eq(fire:isFull(), false)
    T.eq(fire:addParticle(), true)
    T.eq(fire:getParticleCount(), 1)

    -- counts past what quads can address are refused; the system keeps its own
    T.eq(fire:initWithTotalParticles(16385), false)
    T.eq(fire:initWithTotalParticles(2 ^ 40), false)
    T.eq(fire:initWithTotalParticles(20), true)
    T.eq(fire:getTotalParticles(), 20)
    fire:setTotalParticles(30)
    T.eq(fire:getTotalParticles(), 30)
    T.eq(fire:initWithFile("no such.plist"), false)

    -- made by the plain constructor: no particles until initialised
    local bare = CCParticleSystemQuad:new()
    T.eq(bare:getTotalParticles(), 0)
    T.eq(bare:addParticle(), false)
    bare:postStep()
    bare:setTotalParticles(10)
    T.eq(bare:initWithTotalParticles(10), true)
    T.eq(bare:getTotalParticles(), 10)
    bare:release()
    T.eq(tolua.type(CCParticleSystemQuad:new_local()), "CCParticleSystemQuad")
end)

test("functions taking a particle record refuse nil (scripts never hold one)", function()
    local p = CCParticleSystemQuad:create()
    T.raises(function() p:initParticle(nil) end, "argument #2 is 'nil'; 'value' expected.")
    T.raises(function() p:updateQuadWithParticle(nil, ccp(0, 0)) end, "error in function 'updateQuadWithParticle'.")
    T.raises(function() CCParticleSystem.updateQuadWithParticle(p, nil, ccp(0, 0)) end,
        "error in function 'updateQuadWithParticle'.")
    T.raises(function() p:initParticle(ccp(0, 0)) end, "'tCCParticle' expected.")
end)

test("the batch node checks its children and indexes", function()
    local dir = T.tempdir()
    T.ok(T.writePNG(dir .. "dot.png", 8, 8, 255, 0, 0, 255), "image written")
    local batch = CCParticleBatchNode:create(dir .. "dot.png")
    T.ok(batch ~= nil, "made")
    T.eq(batch:getBlendEquation(), 32774)
    local texture = batch:getTexture()
    T.eq(tolua.type(texture), "CCTexture2D")
    T.eq(tolua.type(batch.__CCTextureProtocol__), "CCTextureProtocol")
    T.eq(CCParticleBatchNode:createWithTexture(texture):getTexture(), texture)
    T.eq(CCParticleBatchNode:create(dir .. "none.png"):getTexture(), nil)
    -- a capacity past what one atlas holds makes no batch node
    T.eq(CCParticleBatchNode:create(dir .. "dot.png", 2 ^ 31), nil)
    T.eq(CCParticleBatchNode:createWithTexture(texture, 2 ^ 32), nil)

    -- the default capacity is 500 quads
    batch:disableParticle(499)
    T.raises(function() batch:disableParticle(500) end, "argument out of range in function 'disableParticle'")

    local a = CCParticleSystemQuad:create()
    a:setTexture(texture)
    local b = CCParticleSystemQuad:create()
    b:setTexture(texture)
    batch:addChild(a)
    batch:addChild(b, 2, 7)
    T.eq(a:getBatchNode(), batch)
    T.eq(b:getTag(), 7)
    T.raises(function() batch:addChild(nil) end, "error in function 'addChild'.")
    T.raises(function() batch:addChild(nil, 1) end, "error in function 'addChild'.")
    T.raises(function() batch:insertChild(nil, 0) end, "error in function 'insertChild'.")
    T.raises(function() batch:insertChild(a, 301) end, "argument out of range in function 'insertChild'")
    T.raises(function() batch:removeChild(a) end, "error in function 'removeChild'.")
    T.raises(function() batch:removeChildAtIndex(0) end, "error in function 'removeChildAtIndex'.")
    T.raises(function() batch:removeChildAtIndex(2, true) end, "argument out of range in function 'removeChildAtIndex'")
    batch:reorderChild(a, 5)
    batch:removeChildAtIndex(1, true)
    T.eq(a:getBatchNode(), nil)
    batch:removeChild(b, true)
    T.eq(b:getBatchNode(), nil)
    T.raises(function() batch:removeChildAtIndex(0, false) end, "argument out of range")
    batch:addChild(b, 1)
    batch:removeAllChildrenWithCleanup(true)
    T.eq(b:getBatchNode(), nil)
    -- a blend function by value
    local blend = ccBlendFunc()
    blend.src, blend.dst = GL_ONE, GL_ONE
    batch:setBlendFunc(blend)
    T.eq(batch:getBlendFunc().src, GL_ONE)
    T.raises(function() batch:setBlendFunc(nil) end, "error in function 'setBlendFunc'.")
end)

test("systems made without init draw nothing, alone or in a batch node", function()
    local scene = CCScene:create()
    T.runScene(scene)
    local alone = CCParticleSystemQuad:new()
    alone:autorelease()
    scene:addChild(alone)
    local batch = CCParticleBatchNode:create("no such.png")
    T.eq(batch:getTexture(), nil)
    local bare = CCParticleSystemQuad:new()
    bare:autorelease()
    batch:addChild(bare)
    batch:addChild(CCParticleFire:create())
    scene:addChild(batch)
    for _ = 1, 5 do
        T.frame(0.1)
    end
    bare:retain()
    batch:removeAllChildrenWithCleanup(true)
    T.eq(bare:getBatchNode(), nil)
    bare:release()
    T.frame()
end)

test("particle functions answer bad argument lists with script errors", function()
    local names = T.functionNames(CCParticleSystem)
    local p = CCParticleSystemQuad:create()
    local calls, raised = T.sweep(CCParticleSystem, names, 3, p)
    T.ok(raised > 0 and raised < calls, "some calls raised")
    local quadNames = { "postStep", "setDisplayFrame", "setTexture", "setTextureWithRect", "setBatchNode",
        "setTotalParticles", "updateQuadWithParticle", "create" }
    T.sweep(CCParticleSystemQuad, quadNames, 3, CCParticleSystemQuad:create())
    T.sweep(CCParticleSystemQuad, quadNames, 2, CCParticleSystemQuad)
    T.sweep(CCParticleFire, { "create" }, 2)
    local batchNames = { "addChild", "insertChild", "removeChild", "reorderChild", "removeChildAtIndex",
        "removeAllChildrenWithCleanup", "disableParticle", "getTexture", "setTexture", "setBlendFunc",
        "getBlendFunc", "setBlendEquation", "getBlendEquation", "create", "createWithTexture" }
    local batch = CCParticleBatchNode:createWithTexture(nil)
    batch:addChild(CCParticleSystemQuad:create())
    T.sweep(CCParticleBatchNode, batchNames, 3, batch)
    T.sweep(CCParticleBatchNode, { "create", "createWithTexture" }, 3)
    -- no self, and the self of a system that has gone
    calls, raised = T.sweep(CCParticleSystem, names, 1, false)
    T.eq(raised, calls)
    -- (a system made by create runs its update, which holds it)
    local gone = CCParticleSystemQuad:new()
    gone:release()
    calls, raised = T.sweep(CCParticleSystem, { "getSpeed", "setGravity", "stopSystem", "getTexture" }, 1, gone)
    T.eq(raised, calls)
    T.raises(function() gone:getSpeed() end, "invalid 'self' in function 'getSpeed'")
end)
