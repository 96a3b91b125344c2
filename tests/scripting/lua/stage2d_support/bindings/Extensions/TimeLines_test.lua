-- Time lines as scripts drive them: animation files played on layouts
-- through the node manager, lines built by hand from tracks, key frames and
-- affecters, and the calls a line's own checks refuse. Sound goes to the
-- silent output (STAGE2D_AUDIO_OUTPUT=null).

local T = testkit

local files = T.tempdir()
CCFileUtils:sharedFileUtils():setSearchPaths({ files })
package.path = files .. "?.lua;" .. package.path


-- The stage's root has a script class, so its nodes with ids are members
-- of its script object, where node affecters find them.
T.writefile(files .. "ui/AnimStage.lua", "return {}")
T.writefile(files .. "ui/stage.xml", [[
<UI>
  <Layer bind="AnimStage" id="stage">
    <Childs>
      <LayerColor id="box" color="ff0000" opacity="255"><Content w="100" h="100"/><Pos x="0" y="0"/></LayerColor>
      <Node id="spinner"><Pos x="400" y="700"/></Node>
    </Childs>
  </Layer>
</UI>]])

-- One second at ten frames a second: the box goes from (0, 0) to
-- (100, 200), the spinner turns from 0 to 90 degrees.
T.writefile(files .. "anim/move.xml", [[
<Root fps="10">
  <TimeLine duration="10">
    <Binder><Node/></Binder>
    <Tracks>
      <KeyFrameTrack type="point"><Affecter><NodePos node="box" delta="false"/></Affecter>
        <Frames><Frame t="0" v="0,0"/><Frame t="10" v="100,200"/></Frames></KeyFrameTrack>
      <KeyFrameTrack><Affecter><NodeRotation node="spinner" delta="false"/></Affecter>
        <Frames><Frame t="0" v="0"/><Frame t="10" v="90"/></Frames></KeyFrameTrack>
    </Tracks>
  </TimeLine>
</Root>]])

local beep = T.wav(files .. "beep.wav", 4410)
T.writefile(files .. "anim/sound.xml", [[
<Root fps="10">
  <TimeLine duration="10">
    <Creaters><Sound name="beep" file="]] .. beep .. [[" bind="true" stop="true"/>
      <Sound name="rest" file="]] .. beep .. [["/></Creaters>
  </TimeLine>
</Root>]])

local function stage()
    local scene = CCScene:create()
    T.runScene(scene)
    local root, path = CCNodeManager:SharedManager():CreateNode("ui/stage", scene, nil)
    T.eq(path, "ui/stage", "the path comes back")
    T.ok(root, "the layout is made")
    scene:addChild(root)
    T.eq(tolua.type(root.box), "CCLayerColor", "the box is a member of the root's script object")
    return root, scene
end

local function pos(node)
    return node:getPositionX(), node:getPositionY()
end

test("an animation file plays on a layout: properties at chosen times, speed, stop with cleanup", function()
    local host = stage()
    local manager = CCATimeLineManager:SharedManager()
    local line, file = manager:PlayTimeLine("anim/move", host)
    T.eq(file, "anim/move")
    T.eq(tolua.type(line), "CCATimeLine")
    T.ok(line:IsPlay() and line:IsRemoveOnFinish(), "running, removed when it ends")
    T.near(line:GetDuration(), 1, 1e-6, "ten frames at ten a second")
    T.eq(line:GetBinderObject(), host, "bound to the owner")
    line:retain()
    T.frame(0.25)
    local x, y = pos(host.box)
    T.near(x, 25, 1e-3, "x at a quarter")
    T.near(y, 50, 1e-3, "y at a quarter")
    T.near(host.spinner:getRotation(), 22.5, 1e-3, "rotation at a quarter")
    -- twice as slow: half a second of frames moves the line a quarter on
    line:SetScale(2)
    T.near(line:GetScaleDuration(), 2, 1e-6)
    T.frame(0.5)
    x, y = pos(host.box)
    T.near(x, 50, 1e-3, "x at a half")
    T.near(y, 100, 1e-3, "y at a half")
    T.near(line:GetCurTime(), 0.5, 1e-4)
    -- stopped with cleanup: it leaves the running lines and stops moving
    line:Stop(true)
    T.ok(not line:IsPlay(), "stopped")
    T.frame(0.5)
    x = pos(host.box)
    T.near(x, 50, 1e-3, "no further move")
    line:release()
    -- played again to the end: it ends at the last frame and leaves by itself
    local again = manager:PlayTimeLine("anim/move.xml", host)
    T.frame(0.5)
    T.frame(0.6)
    x, y = pos(host.box)
    T.near(x, 100, 1e-3, "x at the end")
    T.near(y, 200, 1e-3, "y at the end")
    T.near(host.spinner:getRotation(), 90, 1e-3)
    T.raises(function() again:IsPlay() end, "invalid 'self' in function 'IsPlay'") -- left and let go
end)

test("prototypes are cached under one name with or without .xml; unreadable files give nil", function()
    local manager = CCATimeLineManager:SharedManager()
    T.eq(manager:IsEnableCache(), true)
    local a, name = manager:CreateTimeLineClass("anim/move")
    T.eq(name, "anim/move")
    T.eq(tolua.type(a), "CCATimeLineClass")
    T.eq(manager:CreateTimeLineClass("anim/move.xml"), a, "one prototype")
    T.eq(manager:IsCache("anim/move"), true)
    T.eq(manager:IsCache("anim/move.xml"), true)
    local line = a:CreateTimeLine()
    T.near(line:GetDuration(), 1, 1e-6, "a line from the prototype")
    T.eq(manager:ClearCache("anim/move.xml"), "anim/move.xml")
    T.eq(manager:IsCache("anim/move"), false)
    local none, missing = manager:CreateTimeLine("anim/none")
    T.eq(none, nil)
    T.eq(missing, "anim/none")
    T.eq(select("#", manager:PlayTimeLine("anim/none")), 2)
    T.eq(manager:SetTimeLineRootPath("anim/"), "anim/")
    T.eq(manager:GetTimeLineRootPath(), "anim/")
    manager:SetTimeLineRootPath("")
    manager:SetAnimationInterval(0.5)
    T.eq(manager:GetAnimationInterval(), 0.5)
    manager:SetAnimationInterval(0)
    T.eq(tolua.type(manager:GetTrackElemParserLibrary()), "CCXmlElemParserLibrary")
    local own = CCATimeLineManager:Create()
    own:CreateTimeLineClass("anim/move")
    T.eq(own:IsCache("anim/move"), true)
    T.eq(manager:IsCache("anim/move"), false, "a manager of its own has its own cache")
end)

test("a line's clock: names, scale, times and children", function()
    local line = CCATimeLine:Create()
    T.eq(line:GetName(), "")
    T.eq(line:SetName(nil), "")
    T.eq(line:GetName(), "")
    T.eq(line:SetName("walk"), "walk")
    T.eq(line:GetScale(), 1)
    line:SetTimeStart(1)
    line:SetDuration(2)
    T.eq(line:GetTimeEnd(), 3)
    line:SetScale(2)
    T.eq(line:GetScaleTimeEnd(), 5)
    line:SetScale(0)
    T.eq(line:GetScale(), 0)
    T.eq(line:GetScaleDuration(), 0)
    line:ScaleWithDuration(4)
    T.near(line:GetScaleDuration(), 4, 1e-6)
    T.eq(line:GetChildByIndex(0), nil)
    T.eq(line:GetTrackByIndex(0), nil)
    T.eq(line:GetCreaterByIndex(0), nil)
    local child = line:CreateChild()
    child:SetName("a")
    T.eq(child:GetParent(), line)
    T.eq(line:GetChildByIndex(0), child)
    T.eq(line:GetChildByIndex(1), nil)
    local found, name = line:GetChildByName("a")
    T.eq(found, child)
    T.eq(name, "a")
    child:SetScale(3)
    line:SetScale(2)
    T.eq(child:GetScaleRecurse(), 6)
    -- a line cannot hold itself or an ancestor
    line:AddChild(line)
    child:AddChild(line)
    T.eq(line:GetParent(), nil)
    T.eq(line:GetChildByIndex(1), nil)
    -- removal from the parent, with and without the flag
    line:RemoveFromParent()
    T.eq(line:GetParent(), nil, "a top-level line stays as it is")
    child:RemoveFromParent(false)
    T.eq(child:GetParent(), nil)
    T.eq(line:GetChildByIndex(0), nil)
    line:AddChild(child)
    T.eq(line:RemoveChildByName("a", nil), "a")
    T.eq(line:RemoveChildByName("zzz"), "zzz")
    T.eq(line:GetValidBinder("Node"), nil)
    local binder = CCABNode:Create(CCNode:create())
    line:SetBinder(binder)
    local child2 = line:CreateChild()
    local valid, kind = child2:GetValidBinder("Node")
    T.eq(valid, binder, "found up the parents")
    T.eq(kind, "Node")
end)

test("a line built by hand plays its tracks; its own checks are script errors", function()
    local line = CCATimeLine:Create()
    line:retain()
    line:SetDuration(2)
    local track = CCATKeyFrame:Create(EValueType_Float)
    track:retain()
    track:AddKeyFrameFromString(0, "0")
    track:AddKeyFrameFromString(2, "10")
    local seen = {}
    local raised = {}
    track:SetAffecter(CCAALuaHandler:Create(function(time, v)
        seen[#seen + 1] = v
        -- a line advanced or left from inside its own advance is refused
        local ok, err = pcall(function() line:ElapseTime(1) end)
        raised[#raised + 1] = not ok and err or "none"
        ok, err = pcall(function() line:Leave() end)
        raised[#raised + 1] = not ok and err or "none"
    end))
    line:AddTrack(track)
    T.eq(track:GetCurTime(), 0)
    T.raises(function() line:ElapseTime(1) end, "ASSERT FAILED ON LUA EXECUTE: ")
    line:SetScale(2)
    line:Enter()
    T.raises(function() line:Enter() end, "ASSERT FAILED ON LUA EXECUTE: ")
    -- one second at scale 2 is half a second of the line's own time
    line:ElapseTime(1)
    T.near(line:GetCurTime(), 0.5, 1e-6)
    T.near(seen[#seen], 2.5, 1e-4, "the value at half a second")
    T.near(track:GetCurTime(), 0.5, 1e-6)
    for _, err in ipairs(raised) do
        T.ok(err:find("ASSERT FAILED ON LUA EXECUTE: ", 1, true), err)
    end
    line:Leave()
    T.eq(line:IsPlay(), false)
    -- played through the shared manager without remove-on-finish, it stays
    line:SetScale(1)
    line:Play()
    T.eq(line:IsPlay(), true)
    T.frame(3)
    T.eq(line:IsPlay(), true, "ended without leaving the running lines")
    line:Stop()
    T.eq(line:IsPlay(), false)
    -- nil is refused where the line would keep it
    T.raises(function() line:AddTrack(nil) end, "error in function 'AddTrack'.")
    T.raises(function() line:AddChild(nil) end, "error in function 'AddChild'.")
    T.raises(function() line:AddCreater(nil) end, "error in function 'AddCreater'.")
    T.raises(function() CCATimeLineManager:SharedManager():RunTimeLine(nil) end, "error in function 'RunTimeLine'.")
    T.raises(function() CCATimeLineManager:SharedManager():StopTimeLine(nil) end, "error in function 'StopTimeLine'.")
    T.raises(function() line:SetBinderObject(CCNode:create()) end,
        "ASSERT FAILED ON LUA EXECUTE: CCATimeLine::SetBinderObject Need Create Binder First")
    -- a track takes as its line only the line that holds it
    T.raises(function() track:SetTimeLine(CCATimeLine:Create()) end, "ASSERT FAILED ON LUA EXECUTE: ")
    track:SetTimeLine(line)
    T.raises(function() track:RemoveFromTimeLine() end, "error in function 'RemoveFromTimeLine'.")
    track:RemoveFromTimeLine(false)
    T.eq(line:GetTrackByIndex(0), nil)
    T.eq(track:GetCurTime(), 0)
    line:release()
    track:release()
end)

test("a line's observers hear Enter and Leave", function()
    local line = CCATimeLine:new_local()
    line:SetDuration(0.1)
    local heard = {}
    local target = CCNode:create()
    line:registerScriptObserver(target, function() heard[#heard + 1] = "Enter" end, "Enter")
    line:registerScriptObserver(CCNode:create(), function() heard[#heard + 1] = "Leave" end, "Leave")
    line:Enter()
    line:ElapseTime(1)
    line:Leave()
    T.eq(table.concat(heard, ","), "Enter,Leave")
end)

test("key frames: order, interpolation, index search and record handles", function()
    local track = CCATKeyFrame:new(EValueType_Float)
    T.eq(track:GetKeyFrameNum(), 0)
    T.eq(track:GetKeyFrame(0), nil)
    T.eq(track:GetInterpolationValue(1), nil)
    local t, i, j = track:GetKeyFrameIndexAtTime(1.5, 0, 0)
    T.eq(t, 1.5)
    T.eq(i, 0)
    T.eq(j, 0)
    T.raises(function() track:GetKeyFrameIndexAtTime(1.5, 0) end, "error in function 'GetKeyFrameIndexAtTime'.")
    local two = track:AddKeyFrameFromString(2, "10")
    local zero = track:CreateKeyFrame(0)
    local one = track:AddKeyFrame(1, CCValueFloat:new(4))
    T.eq(track:GetKeyFrameNum(), 3)
    T.eq(track:GetKeyFrame(0), zero, "sorted by time")
    T.eq(track:GetKeyFrame(1), one)
    T.eq(track:GetKeyFrame(2), two)
    T.eq(two:GetTime(), 2, "a handle made before other frames were added still reads its frame")
    local again = track:AddKeyFrameFromString(1, "6")
    T.eq(track:GetKeyFrame(2), again, "after the earlier frame of the same time")
    track:RemoveKeyFrame(2)
    T.eq(tolua.type(again), "CCAKeyFrame")
    T.raises(function() again:GetTime() end, "invalid 'self' in function 'GetTime'")
    track:RemoveKeyFrame(7)
    T.eq(track:GetKeyFrameNum(), 3)
    one:SetValue(CCValueFloat:new(5))
    T.eq(tolua.cast(one:GetValue(), "CCValueFloat").m_value, 5)
    T.eq(one:SetValueFromString("4"), "4")
    t, i, j = track:GetKeyFrameIndexAtTime(1.5, 0, 0)
    T.near(t, 0.5, 1e-6)
    T.eq(i, 1)
    T.eq(j, 2)
    t, i, j = track:GetKeyFrameIndexAtTime(3, 0, 0)
    T.eq(t, 1)
    T.eq(i, 2)
    T.eq(j, 2)
    t, i, j = track:GetKeyFrameIndexAtTime(-1, 0, 0)
    T.eq(t, -1)
    T.eq(i, 0)
    T.eq(j, 0)
    local function at(time)
        local v = track:GetInterpolationValue(time)
        local n = tolua.cast(v, "CCValueFloat").m_value
        v:delete()
        return n
    end
    T.near(at(0.5), 2, 1e-5)
    T.near(at(1.5), 7, 1e-5)
    T.near(at(5), 10, 1e-5)
    T.near(at(-1), 0, 1e-5)
    local given = CCValueFloat:new_local(0)
    T.eq(track:GetInterpolationValue(2, given), given, "written into the value given")
    T.eq(given.m_value, 10)
    -- a time changed by hand does not move the record
    zero:SetTime(9)
    T.eq(track:GetKeyFrame(0), zero)
    -- a frame left without a value is passed over
    zero:SetValue(nil)
    T.eq(zero:GetValue(), nil)
    T.eq(track:GetInterpolationValue(0.5), nil)
    T.eq(zero:SetValueFromString("1"), "1")
    -- values of another kind and unknown kinds are refused
    T.raises(function() track:AddKeyFrame(1, CCValueInt:new_local(1)) end, "ASSERT FAILED ON LUA EXECUTE: ")
    T.raises(function() track:AddKeyFrame(1, nil) end, "error in function 'AddKeyFrame'.")
    T.raises(function() CCATKeyFrame:new(99) end, "ASSERT FAILED ON LUA EXECUTE: ")
    T.raises(function() CCATKeyFrame:Create(-1) end, "ASSERT FAILED ON LUA EXECUTE: ")
    T.raises(function() CCATKeyFrame:Create() end, "error in function 'Create'.")
    track:RemoveAllKeyFrame()
    T.eq(track:GetKeyFrameNum(), 0)
    T.raises(function() two:GetTime() end, "invalid 'self' in function 'GetTime'")
    track:delete()
end)

test("a sound creater plays its effect through the silent output while its line runs", function()
    local line = CCATimeLineManager:SharedManager():PlayTimeLine("anim/sound")
    T.ok(line, "playing")
    local creater, name = line:GetCreaterByName("beep")
    T.eq(name, "beep")
    T.eq(tolua.type(creater), "CCACreater")
    local sound = tolua.cast(creater, "CCACSound")
    sound:retain()
    T.eq(sound:GetSoundFile(), beep)
    T.eq(sound:NeedStop(), true)
    T.eq(sound:IsLoop(), false)
    T.eq(sound:IsBinded(), true)
    local id = sound:GetSoundId()
    T.ok(id ~= 0, "an effect is playing")
    local rest = tolua.cast(line:GetCreaterByName("rest"), "CCACSound")
    rest:retain()
    local restId = rest:GetSoundId()
    T.ok(restId ~= 0 and restId ~= id, "a second effect")
    local a, b = sound:GetCreatedObject(), sound:GetCreatedObject()
    T.ok(a ~= b, "a new integer object each time")
    T.eq(tolua.cast(a, "CCInteger"):getValue(), id)
    local binder = tolua.cast(line:GetBinder(), "CCABSound")
    T.eq(binder:GetType(), "Sound")
    T.eq(binder:GetSoundId(), id, "the line's binder holds the effect")
    T.frame(0.5)
    T.frame(0.6)
    T.raises(function() line:IsPlay() end, "invalid 'self' in function 'IsPlay'") -- ended and let go
    T.eq(sound:GetSoundId(), -1, "stopped when its line ended: all bits set")
    T.eq(rest:GetSoundId(), restId, "not stopped: the id stays")
    rest:release()
    sound:release()
end)

T.writefile(files .. "anim/plain.xml", [[
<Root fps="10">
  <TimeLine duration="10">
    <Tracks>
      <KeyFrameTrack type="color"><Affecter><NodeColor delta="false"/></Affecter>
        <Frames><Frame t="0" v="10,20,30"/><Frame t="10" v="10,20,30"/></Frames></KeyFrameTrack>
    </Tracks>
  </TimeLine>
</Root>]])

test("a line without binder refuses an object to play on as the assertion's script error", function()
    local manager = CCATimeLineManager:SharedManager()
    T.raises(function() manager:PlayTimeLine("anim/plain", CCNode:create()) end,
        "ASSERT FAILED ON LUA EXECUTE: CCATimeLine::SetBinderObject Need Create Binder First")
    local line = manager:PlayTimeLine("anim/plain")
    T.ok(line and line:IsPlay(), "without an object it plays")
    line:Stop(true)
end)

test("a colour affecter refuses a node without colour and values of another kind", function()
    local line = CCATimeLineManager:SharedManager():CreateTimeLine("anim/plain")
    local affecter = line:GetTrackByIndex(0):GetAffecter()
    local prop = tolua.cast(affecter, "CCAANodeProp")
    local colour = CCValueColor:new_local(ccc3(10, 20, 30))
    local cases = {
        { CCNode:create(), colour, "NodeColor Affecter Must Apply with NodeRGBA Node" },
        { CCSprite:create(), CCValueFloat:new_local(1), "invalid node color data value" },
        { nil, CCValueFloat:new_local(1), "invalid node color data value" },
    }
    for _, c in ipairs(cases) do
        prop:SetNode(c[1])
        T.raises(function() affecter:ApplyValue(0, c[2]) end, "ASSERT FAILED ON LUA EXECUTE: " .. c[3])
    end
    local sprite = CCSprite:create()
    prop:SetNode(sprite)
    affecter:ApplyValue(0, colour)
    local c = sprite:getColor()
    T.eq(c.r .. "," .. c.g .. "," .. c.b, "10,20,30", "a node with colour takes it")
    prop:SetNode(nil)
    affecter:ApplyValue(0, colour) -- no node: nothing to colour
end)

-- A continuous step track passes three frames in one step; its handler
-- changes the track it runs for, which goes on with what it has then.
T.writefile(files .. "anim/steps.xml", [[
<Root>
  <TimeLine duration="10">
    <Tracks>
      <StepValueTrack continous="true"><Affecter><Scale scale="1"/></Affecter>
        <Frames><Frame t="0" v="0"/><Frame t="1" v="10"/><Frame t="2" v="20"/></Frames></StepValueTrack>
    </Tracks>
  </TimeLine>
</Root>]])

test("a step track's handler that drops or replaces the track's affecter", function()
    for _, replace in ipairs({ false, true }) do
        local line = CCATimeLineManager:SharedManager():CreateTimeLine("anim/steps")
        line:retain()
        local track = line:GetTrackByIndex(0)
        local seen = {}
        local other = CCAALuaHandler:Create(function(time, v) seen[#seen + 1] = "b" .. v end)
        track:SetAffecter(CCAALuaHandler:Create(function(time, v)
            seen[#seen + 1] = "a" .. v
            track:SetAffecter(replace and other or nil)
            collectgarbage()
        end))
        line:Enter()
        line:ElapseTime(2.5)
        T.eq(table.concat(seen, " "), replace and "a0 b10 b20" or "a0")
        T.eq(track:GetAffecter(), replace and other or nil)
        line:Leave()
        line:release()
    end
end)
