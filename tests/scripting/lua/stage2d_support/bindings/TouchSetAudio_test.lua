-- A touch, the engine's object set and the audio engine as scripts see them.
-- Sound goes to the silent output (STAGE2D_AUDIO_OUTPUT=null).

local T = testkit

local REFUSED = 0xFEEDBAB -- the id of an effect that did not start

local wav = T.wav

test("a touch: locations, delta and id", function()
    local touch = T.newTouch()
    T.eq(tolua.type(touch), "CCTouch")
    touch:setTouchInfo(3, 10, 20)
    T.eq(touch:getID(), 3)
    local inView = touch:getLocationInView()
    T.eq(inView.x, 10)
    T.eq(inView.y, 20)
    -- in the design area, counted from the bottom
    local location = touch:getLocation()
    local x, y = location.x, location.y
    T.ok(y > x, "GL coordinates count from the bottom")
    touch:setTouchInfo(3, 10, 20)
    local delta = touch:getDelta()
    T.eq(delta.x, 0)
    T.eq(delta.y, 0)
    touch:setTouchInfo(3, 15, 30)
    T.eq(location.x, x, "a copy keeps its value")
    T.ok(touch:getLocation().x > x, "the new location")
    T.eq(touch:getPreviousLocationInView().y, 20)
    T.eq(touch:getPreviousLocation().x, x)
    T.near(touch:getDelta().x, touch:getLocation().x - x)
    -- 2.9 is a touch id of 2; the coordinates are floats
    touch:setTouchInfo(2.9, 0.5, 0.25)
    T.eq(touch:getID(), 2)
    T.eq(touch:getLocationInView().x, 0.5)
    T.raises(function() touch:setTouchInfo(1, 2) end, "error in function 'setTouchInfo'.")
end)

test("a set holds each object once, copies retain, removeAllObjects releases and empties", function()
    local set = CCSet:create()
    T.eq(set:count(), 0)
    T.eq(set:anyObject(), nil)
    local a, b = CCString:create("a"), CCString:create("b")
    set:addObject(a)
    set:addObject(a)
    set:addObject(b)
    set:addObject(nil)
    T.eq(set:count(), 2)
    T.eq(a:retainCount(), 2)
    T.eq(set:containsObject(a), true)
    T.eq(set:containsObject(nil), false)
    local any = set:anyObject()
    T.ok(rawequal(any, a) or rawequal(any, b), "one of its objects")

    local copy = set:copy()
    T.eq(copy:count(), 2)
    T.eq(a:retainCount(), 3)
    set:retain()
    T.drain()
    T.eq(copy:count(), 2, "the copy is not autoreleased")
    T.eq(a:retainCount(), 2, "the set and its copy")
    copy:release()
    T.eq(a:retainCount(), 1)
    set:release()

    set = CCSet:create()
    local c = CCString:create("c")
    local held = c:retainCount()
    set:addObject(c)
    set:removeObject(c)
    T.eq(set:containsObject(c), false)
    T.eq(c:retainCount(), held)
    set:removeObject(c)
    set:addObject(c)
    set:removeAllObjects()
    T.eq(c:retainCount(), held, "released")
    T.eq(set:count(), 0, "and emptied")
    T.eq(set:anyObject(), nil)
    T.eq(set:containsObject(c), false)
end)

test("effects and music play through the silent output", function()
    local audio = SimpleAudioEngine:sharedEngine()
    T.ok(rawequal(audio, SimpleAudioEngine:sharedEngine()), "one engine")
    T.eq(tolua.type(audio), "SimpleAudioEngine")
    local dir = T.tempdir()
    local beep = wav(dir .. "beep.wav", 11025)

    audio:preloadEffect(beep)
    local id = audio:playEffect(beep)
    T.eq(type(id), "number")
    T.ok(id ~= REFUSED and id > 0, "the effect started")
    audio:pauseEffect(id)
    audio:resumeEffect(id)
    audio:stopEffect(id)
    local looping = audio:playEffect(beep, true)
    T.ok(looping ~= REFUSED, "a looping effect started")
    audio:pauseAllEffects()
    audio:resumeAllEffects()
    audio:stopAllEffects()
    audio:unloadEffect(beep)
    T.eq(audio:playEffect(dir .. "none.wav"), REFUSED)
    T.eq(audio:playEffect(nil), REFUSED)
    audio:stopEffect(REFUSED)
    audio:stopEffect(-1)

    audio:setEffectsVolume(2)
    T.eq(audio:getEffectsVolume(), 1)
    audio:setEffectsVolume(0.5)
    T.eq(audio:getEffectsVolume(), 0.5)
    audio:setBackgroundMusicVolume(-1)
    T.eq(audio:getBackgroundMusicVolume(), 0)
    audio:setBackgroundMusicVolume(0.25)
    T.eq(audio:getBackgroundMusicVolume(), 0.25)

    audio:preloadBackgroundMusic(beep)
    audio:playBackgroundMusic(beep, true)
    T.eq(audio:isBackgroundMusicPlaying(), true)
    T.eq(type(audio:willPlayBackgroundMusic()), "boolean")
    audio:pauseBackgroundMusic()
    T.eq(audio:isBackgroundMusicPlaying(), false)
    audio:resumeBackgroundMusic()
    T.eq(audio:isBackgroundMusicPlaying(), true)
    audio:rewindBackgroundMusic()
    audio:stopBackgroundMusic()
    T.eq(audio:isBackgroundMusicPlaying(), false)
    audio:playBackgroundMusic(beep)
    audio:stopBackgroundMusic(true)
    audio:playBackgroundMusic(dir .. "none.wav")
    T.eq(audio:isBackgroundMusicPlaying(), false)
    -- a method needs the engine itself
    T.raises(function() SimpleAudioEngine.playEffect(nil, beep) end, "invalid 'self' in function 'playEffect'")
    T.raises(function() SimpleAudioEngine.playEffect(CCSet:create(), beep) end, "error in function 'playEffect'.")
end)

test("touch, set and audio functions answer bad argument lists with script errors", function()
    T.sweepClass(CCTouch, T.newTouch(), 3)
    local set = CCSet:create()
    set:addObject(CCString:create("kept"))
    -- (a copy is the script's to release)
    T.sweepClass(CCSet, set, 2, { copy = true })
    local audio = SimpleAudioEngine:sharedEngine()
    T.sweepClass(SimpleAudioEngine, audio, 2)
    audio:stopAllEffects()
    audio:stopBackgroundMusic()
    -- a set that has gone
    local gone = CCSet:create()
    T.drain()
    local calls, raised = T.sweep(CCSet, { "count", "addObject", "anyObject", "removeAllObjects" }, 1, gone)
    T.eq(raised, calls)
end)

test("the silent output plays on with the frames: music played once ends, looping music goes on", function()
    local audio = SimpleAudioEngine:sharedEngine()
    local dir = T.tempdir()
    local cases = {
        -- seconds of sound, loop flag, frames of a thirtieth of a second, playing after them
        { 0.1, false, 90, false },
        { 0.1, true, 90, true },
        { 3, false, 60, true },
        { 3, false, 135, false },
        { 3, true, 135, true },
    }
    for i, c in ipairs(cases) do
        local file = wav(dir .. "music" .. i .. ".wav", math.floor(c[1] * 22050))
        audio:playBackgroundMusic(file, c[2])
        T.eq(audio:isBackgroundMusicPlaying(), true, "case " .. i .. " started")
        for _ = 1, c[3] do
            T.frame(1 / 30)
        end
        T.eq(audio:isBackgroundMusicPlaying(), c[4], "case " .. i .. " after " .. c[3] .. " frames")
        audio:stopBackgroundMusic()
    end
    -- played once by default
    audio:playBackgroundMusic(wav(dir .. "short.wav", 2205))
    for _ = 1, 10 do
        T.frame(1 / 30)
    end
    T.eq(audio:isBackgroundMusicPlaying(), false, "without the loop flag it plays once")
end)
