-- Who owns a value a script holds, as scripts see it. A value a call hands
-- out by pointer stays its owner's: usable while the owner holds it, empty
-- once the owner lets it go or dies ("invalid 'self'", "dead object for
-- argument #n"), never deleted or taken over by the script. A value the
-- script hands to a native owner is that owner's in the same way. New
-- values calls hand back are the script's and are collected when dropped
-- (the suite runs under the leak checker).

local T = testkit

local function floatOf(value)
    return tolua.cast(value, "CCValueFloat").m_value
end

-- What a script may not do to a value an owner holds.
local function refusesOwnership(value, what)
    T.raises(function() value:delete() end, "a value its owner holds cannot be deleted in function 'delete'")
    T.raises(function() tolua.takeownership(value) end,
        "a value its owner holds cannot be owned in function 'takeownership'")
    T.ok(value:GetTypeString() ~= nil, what .. " still usable")
end

-- Every way a value that emptied is refused.
local function isGone(value, what)
    T.raises(function() value:GetTypeString() end, "invalid 'self' in function 'GetTypeString'")
    T.raises(function() value:delete() end, "invalid 'self' in function 'delete'")
    local sum = CCValueFloat:new_local(0)
    T.raises(function() sum:Add(value) end, "dead object for argument #2 in function 'Add'")
    T.raises(function() sum:Copy(value) end, "dead object for argument #2 in function 'Copy'")
    T.eq(sum.m_value, 0, what .. ": nothing was read")
end

test("a manager's prototype: its own until it unregisters it or dies", function()
    local manager = CCValueManager:CreateDefault()
    manager:retain()
    local int = manager:GetValue(EValueType_Int)
    refusesOwnership(int, "a prototype")
    T.ok(rawequal(manager:GetValue(EValueType_Int), int), "the same script value each time")
    manager:UnregistValue(EValueType_Int)
    isGone(int, "unregistered by code")

    -- by value: the prototype of the value's kind goes, with what was read out of it
    local rect = tolua.cast(manager:GetValue(EValueType_Rect), "CCValueRect")
    local field, origin = rect.m_value, rect.m_value.origin
    manager:UnregistValue(rect)
    isGone(rect, "unregistered by itself")
    T.raises(function() return field.size end, "invalid 'self' in accessing variable 'size'")
    T.raises(function() return origin.x end, "invalid 'self' in accessing variable 'x'")
    T.raises(function() manager:UnregistValue(rect) end, "dead object for argument #2 in function 'UnregistValue'")
    local point = manager:GetValue(EValueType_Point)
    manager:UnregistValue(CCValuePoint:new_local(1, 2))
    isGone(point, "unregistered by a value of its kind")

    local colour = manager:GetValue(EValueType_Color)
    manager:release()
    T.drain()
    isGone(colour, "its manager died")
end)

test("a value handed to a manager is the manager's from then on", function()
    local manager = CCValueManager:new()
    local made = CCValueInt:new(7)
    manager:RegistValue(made)
    refusesOwnership(made, "a registered value")
    T.eq(made.m_value, 7)
    T.ok(rawequal(manager:GetValue(EValueType_Int), made), "the prototype is the value handed over")

    -- a collected one: neither its collector nor the script frees it
    local collected = CCValueFloat:new_local(1.5)
    manager:RegistValue(collected)
    T.raises(function() tolua.takeownership(collected) end, "cannot be owned")
    T.raises(function() collected:delete() end, "cannot be deleted")
    collected = nil
    collectgarbage("collect")
    collectgarbage("collect")
    T.eq(floatOf(manager:GetValue(EValueType_Float)), 1.5)

    -- nor can it be handed to a second owner, which would free it too
    local other = CCValueManager:new()
    local track = CCATKeyFrame:new(EValueType_Int)
    local frame = track:CreateKeyFrame(0)
    T.raises(function() other:RegistValue(made) end,
        "a value its owner holds cannot be handed over in function 'RegistValue'")
    T.raises(function() frame:SetValue(made) end, "a value its owner holds cannot be handed over in function 'SetValue'")
    T.raises(function() CCAAOffset:Create(made) end, "a value its owner holds cannot be handed over in function 'Create'")
    T.raises(function() other:RegistValue(CCValueManager:SharedManager():GetValue(EValueType_Bool)) end,
        "a value its owner holds cannot be handed over in function 'RegistValue'")
    T.eq(other:GetValue(EValueType_Int), nil)
    T.eq(made.m_value, 7, "still the first manager's")
    other:delete()
    track:delete()

    manager:UnregistValue(made)
    isGone(made, "unregistered")
    local last = CCValueInt:new(1)
    manager:RegistValue(last)
    manager:delete()
    isGone(last, "its manager was deleted")
end)

test("a key frame's value and an affecter's operand: empty once their owner replaces them", function()
    local track = CCATKeyFrame:new(EValueType_Float)
    local frame = track:AddKeyFrame(1, CCValueFloat:new(4))
    local cases = {
        -- owner, getter, setter
        { frame, "GetValue", "SetValue" },
        { CCAAOffset:Create(CCValueFloat:new(4)), "GetOffset", "SetOffset" },
        { CCAAMul:Create(CCValueFloat:new(4)), "GetMul", "SetMul" },
    }
    for _, case in ipairs(cases) do
        local owner, get, set = case[1], case[2], case[3]
        local held = owner[get](owner)
        refusesOwnership(held, get)
        owner[set](owner, held)
        T.eq(floatOf(owner[get](owner)), 4, set .. " with its own value changes nothing")
        held = owner[get](owner)
        owner[set](owner, CCValueFloat:new(5))
        isGone(held, set)
        T.raises(function() owner[set](owner, held) end, "dead object for argument #2 in function '" .. set .. "'")
        T.eq(floatOf(owner[get](owner)), 5, "the value " .. set .. " was given")
        held = owner[get](owner)
        owner[set](owner, nil)
        isGone(held, set .. " with nil")
    end

    -- replaced by a text, read at the next value
    for _, case in ipairs({ { cases[2][1], "Offset", 7 }, { cases[3][1], "Mul", 12 } }) do
        local owner, name, result = case[1], case[2], case[3]
        owner["Set" .. name](owner, CCValueFloat:new(9))
        local held = owner["Get" .. name](owner)
        owner["Set" .. name .. "WithString"](owner, "3")
        isGone(held, "Set" .. name .. "WithString")
        local v = CCValueFloat:new_local(4)
        owner:ApplyValue(0, v)
        T.eq(v.m_value, result, name .. " read from the text")
    end

    -- a value that emptied is refused wherever a value is taken
    frame:SetValue(CCValueFloat:new(4))
    local gone = frame:GetValue()
    frame:SetValue(CCValueFloat:new(5))
    T.raises(function() track:AddKeyFrame(2, gone) end, "dead object for argument #3 in function 'AddKeyFrame'")
    T.raises(function() track:GetInterpolationValue(1, gone) end,
        "dead object for argument #3 in function 'GetInterpolationValue'")
    T.raises(function() CCAAOffset:Create(gone) end, "dead object for argument #2 in function 'Create'")

    -- a value another owner holds is not handed over: both would free it
    local other = track:AddKeyFrameFromString(2, "6")
    T.raises(function() frame:SetValue(other:GetValue()) end,
        "a value its owner holds cannot be handed over in function 'SetValue'")
    T.raises(function() track:AddKeyFrame(3, other:GetValue()) end,
        "a value its owner holds cannot be handed over in function 'AddKeyFrame'")
    T.raises(function() cases[3][1]:SetMul(frame:GetValue()) end,
        "a value its owner holds cannot be handed over in function 'SetMul'")
    T.raises(function() CCAAMul:Create(cases[2][1]:GetOffset()) end,
        "a value its owner holds cannot be handed over in function 'Create'")
    T.eq(track:GetKeyFrameNum(), 2)
    T.eq(floatOf(frame:GetValue()), 5)

    -- given to the track's interpolation, a frame's value comes back as itself
    local value = frame:GetValue()
    T.ok(rawequal(track:GetInterpolationValue(1, value), value))
    value = nil
    collectgarbage("collect")
    T.eq(floatOf(frame:GetValue()), 5, "not collected")
    track:delete()
end)

test("handing an owner the value it holds already changes nothing, for the script either", function()
    local track = CCATKeyFrame:new(EValueType_Float)
    local label = CCRichLabel:create()
    label:retain()
    label:setDelegate(CCLuaRichLabelDelegate:new(function(_, link) return link end))
    local cases = {
        -- owner, getter, setter, what the value reads as
        { track:AddKeyFrame(1, CCValueFloat:new(4)), "GetValue", "SetValue", floatOf },
        { CCAAOffset:Create(CCValueFloat:new(5)), "GetOffset", "SetOffset", floatOf },
        { CCAAMul:Create(CCValueFloat:new(6)), "GetMul", "SetMul", floatOf },
        { label, "getDelegate", "setDelegate", function(d) return d:onClickLink(label, "link") end },
    }
    for _, case in ipairs(cases) do
        local owner, get, set, read = case[1], case[2], case[3], case[4]
        local held = owner[get](owner)
        local before = read(held)
        for _ = 1, 2 do
            owner[set](owner, held)
            owner[set](owner, owner[get](owner))
        end
        T.eq(read(held), before, set .. " of its own value: the script's handle still reads it")
        T.ok(rawequal(owner[get](owner), held), set .. ": the same script value")
        T.raises(function() tolua.takeownership(held) end, "a value its owner holds cannot be owned")
    end
    track:delete()
    label:release()
    T.drain()
end)

test("values their owner holds empty when the owner drops them or dies", function()
    local track = CCATKeyFrame:new(EValueType_Float)
    track:AddKeyFrameFromString(1, "4")
    local removed = track:AddKeyFrameFromString(2, "6"):GetValue()
    track:RemoveKeyFrame(1)
    isGone(removed, "its frame was removed")
    local last = track:GetKeyFrame(0):GetValue()
    track:delete()
    isGone(last, "its track was deleted")

    local offset = CCAAOffset:Create(CCValueFloat:new(1)):GetOffset()
    local factor = CCAAMul:Create(CCValueFloat:new(2)):GetMul()
    T.drain()
    isGone(offset, "its affecter died")
    isGone(factor, "its affecter died")

    -- a delta affecter keeps what it handed out while it lives, whatever comes next
    local delta = CCAADelta:Create()
    delta:retain()
    track = CCATKeyFrame:new(EValueType_Float)
    track:AddKeyFrameFromString(0, "2")
    track:SetAffecter(delta)
    track:Enter()
    track:ElapseTime(0, 0)
    last = delta:GetLastApplyValue()
    refusesOwnership(last, "a last value")
    T.eq(floatOf(last), 2)
    delta:ApplyValue(0, CCValuePoint:new_local(1, 1))
    track:Enter()
    T.eq(delta:GetLastApplyValue(), nil, "an entry starts afresh")
    T.eq(floatOf(last), 2, "kept across another kind and an entry")
    track:ElapseTime(0, 0)
    T.ok(rawequal(delta:GetLastApplyValue(), last), "the same value again")
    track:delete()
    T.drain()
    delta:release()
    isGone(last, "its affecter died")
end)

test("a rich label's delegate: the label's while it holds it", function()
    local label = CCRichLabel:create()
    label:retain()
    local heard = {}
    local delegate = CCLuaRichLabelDelegate:new_local(function(_, link) heard[#heard + 1] = link end)
    label:setDelegate(delegate)
    T.raises(function() tolua.takeownership(delegate) end,
        "a value its owner holds cannot be owned in function 'takeownership'")
    delegate = nil
    collectgarbage("collect")
    collectgarbage("collect")
    delegate = label:getDelegate()
    T.eq(delegate:onClickLink(label, "a"), "a")

    -- another label takes it over: it lives on when the first one dies
    local other = CCRichLabel:create()
    other:retain()
    other:setDelegate(delegate)
    T.eq(label:getDelegate(), nil)
    label:release()
    T.drain()
    T.eq(delegate:onClickLink(other, "b"), "b")
    T.raises(function() tolua.takeownership(delegate) end, "cannot be owned")
    other:release()
    T.raises(function() delegate:onClickLink(other, "c") end, "invalid 'self' in function 'onClickLink'")
    T.eq(table.concat(heard, ","), "a,b")
end)

test("new values calls hand back are the script's: collected when dropped", function()
    local manager = CCValueManager:SharedManager()
    local track = CCATKeyFrame:new(EValueType_Float)
    track:AddKeyFrameFromString(0, "0")
    track:AddKeyFrameFromString(1, "10")
    local a = CCValueFloat:new_local(1)
    local made = {
        a:Clone(), a:Copy(nil), manager:CreateValue(EValueType_Rect),
        manager:CreateValueFromString(EValueType_Point, "1,2"), track:GetInterpolationValue(0.5),
    }
    for i, value in ipairs(made) do
        T.eq(tolua.releaseownership(value), true, "value " .. i .. " is collected")
        tolua.takeownership(value)
    end
    T.eq(floatOf(made[5]), 5)
    -- a value given comes back as itself and is not collected a second time
    local given = CCValueFloat:new(0)
    T.ok(rawequal(track:GetInterpolationValue(1, given), given))
    T.ok(rawequal(a:Copy(given), given))
    T.eq(tolua.releaseownership(given), false, "still the script's to delete")
    given:delete()
    -- thousands dropped: the leak checker sees none of them
    for _ = 1, 1000 do
        local _ = a:Clone()
        _ = a:Copy(nil)
        _ = manager:CreateValue(EValueType_String)
        _ = manager:CreateValueFromString(EValueType_Rect, "1,2,3,4")
        _ = track:GetInterpolationValue(0.25)
    end
    made = nil
    collectgarbage("collect")
    collectgarbage("collect")
    -- handed over or deleted first, a collected value is not freed twice
    local clone = a:Clone()
    track:AddKeyFrame(2, clone)
    local copy = a:Copy(nil)
    copy:delete()
    collectgarbage("collect")
    T.eq(track:GetKeyFrameNum(), 3)
    track:delete()
end)

test("a field read out of a held value empties with it, whether or not the value's script value lives", function()
    -- read in a function of its own, so that nothing but the field keeps
    -- the script values on the way
    local function originOf(value)
        return tolua.cast(value, "CCValueRect").m_value.origin
    end
    local manager = CCValueManager:CreateDefault()
    manager:retain()
    local track = CCATKeyFrame:new(EValueType_Rect)
    local frame = track:AddKeyFrameFromString(0, "1,2,3,4")
    local offset = CCAAOffset:Create(CCValueRect:new(5, 6, 7, 8))
    offset:retain()
    local cases = {
        -- the field, what lets its value go
        { originOf(manager:GetValue(EValueType_Rect)), function() manager:UnregistValue(EValueType_Rect) end },
        { originOf(frame:GetValue()), function() frame:SetValue(CCValueRect:new(0, 0, 1, 1)) end },
        { originOf(offset:GetOffset()), function() offset:SetOffsetWithString("1,1,1,1") end },
    }
    collectgarbage("collect")
    collectgarbage("collect")
    for i, case in ipairs(cases) do
        local origin, letGo = case[1], case[2]
        T.ok(origin.x ~= nil, "case " .. i .. " readable while held")
        letGo()
        T.raises(function() return origin.x end, "invalid 'self' in accessing variable 'x'")
        T.raises(function() origin.y = 1 end, "invalid 'self' in accessing variable 'y'")
    end
    manager:release()
    track:delete()
    offset:release()
end)

test("a value whose peer keeps a part read out of it is collected with the part", function()
    local cases = {
        -- a part of the value kept in the value's peer
        function()
            local v = CCRect(1, 2, 3, 4)
            v.cache = v.origin
        end,
        -- a part of a part, kept in the first part's peer
        function()
            local r = CCValueRect:new_local(1, 2, 3, 4).m_value
            r.keep = r.origin
        end,
        -- both, and the peer a script gives a part keeping the value
        function()
            local v = CCValueRect:new_local(1, 2, 3, 4)
            local r = v.m_value
            tolua.setpeer(r, { value = v, origin = r.origin })
            r.origin.back = r
        end,
    }
    -- the registry's tables keep the size they grew to: a first round sets it
    local function round(make)
        for _ = 1, 20000 do
            make()
        end
        for _ = 1, 8 do
            collectgarbage("collect")
        end
        return collectgarbage("count")
    end
    for i, make in ipairs(cases) do
        local before = round(make)
        local grown = round(make) - before
        T.ok(grown < 512, string.format("case %d: %.0f KB more after the collections", i, grown))
    end
end)

test("a part read out of a value keeps the value alive while the part lives, and has a peer as other values", function()
    local origin, field
    do
        local v = CCRect(1, 2, 3, 4)
        origin = v.origin
        local value = CCValueRect:new_local(5, 6, 7, 8)
        field = value.m_value.size
    end
    T.eq(tolua.getpeer(origin), nil, "no peer until one is given")
    for _ = 1, 3 do
        collectgarbage("collect")
    end
    T.eq(origin.x + origin.y, 3, "the value it was read out of lives")
    T.eq(field.width + field.height, 15, "so do those of a part of a part")
    origin.note = "kept"
    T.eq(origin.note, "kept")
    T.eq(tolua.getpeer(origin).note, "kept")
    local peer = { other = 1 }
    tolua.setpeer(origin, peer)
    T.ok(rawequal(tolua.getpeer(origin), peer), "the peer given")
    T.eq(origin.other, 1)
    T.eq(origin.note, nil)
    origin.more = 2
    T.eq(peer.more, 2, "written to the peer given")
    tolua.setpeer(origin, nil)
    T.eq(tolua.getpeer(origin), nil)
    T.eq(origin.other, nil)
    origin.again = 3
    T.eq(origin.again, 3)
    T.eq(origin.x, 1)
    -- an environment set through the debug library is its peer too, and what
    -- keeps the value alive stays
    T.ok(rawequal(debug.setfenv(field, { fromDebug = 4 }), field))
    T.eq(field.fromDebug, 4)
    for _, set in ipairs({ setmetatable, debug.setmetatable }) do
        T.raises(function() set(debug.getfenv(field), nil) end, "cannot change a protected metatable")
    end
    peer = nil
    for _ = 1, 3 do
        collectgarbage("collect")
    end
    T.eq(origin.x + field.height, 9)
end)

test("what keeps a part's value alive is out of the scripts' reach", function()
    local origin, field
    do
        origin = CCRect(1, 2, 3, 4).origin
        field = CCValueRect:new_local(5, 6, 7, 8).m_value.size
    end
    local answers = {}
    for _, part in ipairs({ origin, field }) do
        -- a script that empties whatever it was handed
        local handed = debug.getmetatable(debug.getfenv(part))
        answers[#answers + 1] = handed
        if type(handed) == "table" then
            for key in pairs(handed) do
                rawset(handed, key, nil)
            end
        end
    end
    for _ = 1, 3 do
        collectgarbage("collect")
    end
    for _ = 1, 100 do
        local _ = CCRect(9, 9, 9, 9)
        local _ = CCValueRect:new_local(9, 9, 9, 9)
    end
    T.eq(origin.x + origin.y, 3, "the value it was read out of lives")
    T.eq(field.width + field.height, 15, "so do those of a part of a part")
    T.eq(answers[1], false, "answered as getmetatable answers")
    T.eq(answers[2], false)
    T.eq(getmetatable(debug.getfenv(origin)), false)
    -- other values are answered as before
    local mt = {}
    T.ok(rawequal(debug.getmetatable(setmetatable({}, mt)), mt))
    T.eq(debug.getmetatable({}), nil)
    T.ok(rawequal(debug.getmetatable(CCNode:create()), getmetatable(CCNode:create())))
    T.raises(function() debug.getmetatable() end, "bad argument #1 to 'getmetatable' (value expected)")
end)
