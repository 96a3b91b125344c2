-- Typed values and the value manager as scripts see them: construction and
-- conversion, text forms, arithmetic between values, number lists, and who
-- owns what. Values made by new are deleted here; those made by new_local
-- or the call form go with the script value.

local T = testkit

test("construction converts as arguments do; fields read and write the value", function()
    local cases = {
        -- class, argument, read back
        { CCValueInt, 3.9, 3 }, { CCValueInt, -3.9, -3 }, { CCValueUInt, -1, 0 },
        { CCValueChar, 300, 44 }, { CCValueChar, 200, -56 }, { CCValueUChar, -1, 255 },
        { CCValueShort, 70000, 4464 }, { CCValueUShort, -2, 65534 }, { CCValueFloat, 0.5, 0.5 },
        { CCValueInt, "12", 12 },
    }
    for i, case in ipairs(cases) do
        T.eq(case[1](case[2]).m_value, case[3], "case " .. i)
    end
    T.eq(CCValueInt().m_value, 0)
    local int = CCValueInt:new_local(1)
    int.m_value = 2 ^ 40
    T.eq(int.m_value, 2147483647, "saturated")
    T.raises(function() int.m_value = "x" end, "invalid type in variable assignment.")

    local flag = CCValueBool(true)
    T.eq(flag.m_value, true)
    flag.m_value = nil
    T.eq(flag.m_value, false)
    T.raises(function() flag.m_value = 1 end, "invalid type in variable assignment.")
    local text, given = CCValueString:new_local("abc")
    T.eq(given, "abc", "the text comes back")
    T.eq(text.m_value, "abc")
    text.m_value = nil
    T.eq(text.m_value, "")

    local point = CCValuePoint(2, 4)
    local ref = point.m_value
    ref.x = 5
    T.eq(point.m_value.x, 5, "the field is a reference into the value")
    point.m_value = ccp(7, 8)
    T.eq(point:GetNumberList() ~= nil, true)
    T.raises(function() point.m_value = nil end, "invalid type in variable assignment.")
    T.eq(CCValueSize(CCSize(3, 4)).m_value.height, 4)
    T.eq(CCValueRect(1, 2, 3, 4).m_value.size.width, 3)
    T.eq(CCValueRect(CCRectMake(1, 2, 3, 4)).m_value.origin.y, 2)

    -- a colour from three plain numbers, from a colour, or white
    local colour = CCValueColor(255, 128, 300)
    T.eq(colour.r, 255)
    T.eq(colour.g, 128)
    T.eq(colour.b, 44, "the low 8 bits")
    T.eq(CCValueColor(ccc3(1, 2, 3)).g, 2)
    T.eq(CCValueColor().b, 255)
    colour.r = 511.5
    T.eq(colour:GetColor().r, 255, "truncated, low 8 bits")
    colour:SetColor(ccc3(9, 8, 7))
    T.eq(colour.r, 9)
    T.raises(function() CCValueColor(1, 2) end, "error in function 'new'.")
end)

test("value arithmetic: per component, and only between values of one kind", function()
    local a = CCValueInt:new_local(7)
    a:Add(CCValueInt(5))
    T.eq(a.m_value, 12)
    a:Sub(CCValueInt(2))
    T.eq(a.m_value, 10)
    a:Mul(CCValueInt(3))
    T.eq(a.m_value, 30)
    a:Scale(1.5)
    T.eq(a.m_value, 45)
    local narrow = CCValueChar(100)
    narrow:Add(CCValueChar(100))
    T.eq(narrow.m_value, -56, "wraps to its width")

    local p = CCValuePoint(2, 4)
    p:Scale(1.5)
    T.eq(p.m_value.x, 3)
    T.eq(p.m_value.y, 6)
    p:Add(CCValuePoint(1, 1))
    T.eq(p.m_value.y, 7)
    local c = CCValueColor(10, 20, 30)
    c:Mul(CCValueColor(2, 2, 2))
    T.eq(c.b, 60)

    -- another kind changes nothing, whatever its layout
    local before = p.m_value.x
    p:Add(CCValueRect(100, 100, 100, 100))
    p:Sub(CCValueInt(1))
    p:Mul(CCValueString("x"))
    T.eq(p.m_value.x, before)
    local r = CCValueRect(1, 2, 3, 4)
    r:Add(CCValuePoint(10, 10))
    T.eq(r.m_value.size.height, 4)
    T.raises(function() p:Add(nil) end, "argument #2 is 'nil'; 'value' expected.")
    T.raises(function() p:Add(ccp(1, 1)) end, "argument #2 is 'CCPoint'; 'CCValue' expected.")

    -- text kinds take no arithmetic
    local s = CCValueString("ab")
    s:Scale(3)
    T.eq(s.m_value, "ab")
end)

test("copies, clones and number lists", function()
    local a = CCValueInt:new_local(5)
    local clone = a:Clone()
    T.eq(tolua.type(clone), "CCValue", "pushed as the base")
    T.eq(clone:GetTypeString(), "int")
    T.eq(clone:GetType(), EValueType_Int)
    T.eq(clone.m_value, nil, "out of reach until cast")
    T.eq(tolua.cast(clone, "CCValueInt").m_value, 5)
    local target = CCValueInt:new_local(0)
    T.ok(rawequal(a:Copy(target), target), "the very value given")
    T.eq(target.m_value, 5)
    -- into another kind: nothing changes
    local other = CCValueFloat:new_local(1.5)
    a:Copy(other)
    T.eq(other.m_value, 1.5)
    local copy = a:Copy(nil)
    T.eq(copy:GetTypeString(), "int")
    copy:delete()
    clone:delete()

    -- number lists carry the components from one value to another
    local rect = CCValueRect:new_local(1, 2, 3, 4)
    local list = rect:GetNumberList()
    T.eq(tolua.type(list), "NumberList")
    local into = CCValueRect:new_local()
    into:SetNumberList(list)
    T.eq(into.m_value.size.height, 4)
    -- a shorter list sets what it has
    local short = CCValuePoint(9, 9):GetNumberList()
    into:SetNumberList(short)
    T.eq(into.m_value.origin.x, 9)
    T.eq(into.m_value.origin.y, 9)
    T.eq(into.m_value.size.width, 3, "the rest stays")
    local none = CCValueBool(true):GetNumberList()
    into:SetNumberList(none)
    T.eq(into.m_value.origin.x, 9)
    T.raises(function() into:SetNumberList(nil) end, "'value' expected.")
    list, short, none = nil, nil, nil
    collectgarbage("collect")
end)

test("delete frees a value at once and empties its script value", function()
    local made = CCValueRect:new(1, 2, 3, 4)
    made:delete()
    T.raises(function() made:GetType() end, "invalid 'self' in function 'GetType'")
    T.raises(function() made:delete() end, "invalid 'self' in function 'delete'")
    T.raises(function() return made.m_value end, "invalid 'self' in accessing variable 'm_value'")
    -- one made to be collected is not freed a second time by its collector
    local collected = CCValueString:new_local("x")
    collected:delete()
    collected = nil
    collectgarbage("collect")
    -- the address may be handed out again: it comes back as a new value
    local again = CCValueInt:new_local(7)
    T.eq(again.m_value, 7)
end)

test("a field keeps its value alive, and empties when the value is deleted", function()
    -- read out of values nobody else holds, then collected
    local point = CCValuePoint:new_local(1, 2).m_value
    local origin = CCValueRect(3, 4, 5, 6).m_value.origin
    collectgarbage("collect")
    collectgarbage("collect")
    for _ = 1, 200 do
        local _ = CCValuePoint:new_local(7, 8) -- may take freed memory
    end
    T.eq(point.y, 2)
    point.x = 5
    T.eq(point.x, 5)
    T.eq(origin.x, 3)
    T.raises(function() tolua.takeownership(point) end, "a value its owner holds cannot be owned")

    -- deleted: what was read out of it goes with it, also through a field's field
    local rect = CCValueRect:new(1, 2, 3, 4)
    local value, size, x = rect.m_value, rect.m_value.size, nil
    local kept = CCValueRect:new_local(1, 2, 3, 4)
    local keptSize = kept.m_value.size
    rect:delete()
    T.raises(function() x = value.origin end, "invalid 'self' in accessing variable 'origin'")
    T.raises(function() x = size.width end, "invalid 'self' in accessing variable 'width'")
    T.raises(function() size.width = 1 end, "invalid 'self' in accessing variable 'width'")
    T.eq(x, nil)
    T.eq(keptSize.height, 4, "another value's parts stay")
    point, origin = nil, nil
    collectgarbage("collect")
end)

test("a deleted value is refused where a value is taken", function()
    local sum = CCValuePoint:new_local(1, 2)
    local gone = CCValuePoint:new(3, 4)
    gone:delete()
    for _, op in ipairs({ "Add", "Sub", "Mul" }) do
        T.raises(function() sum[op](sum, gone) end, "dead object for argument #2 in function '" .. op .. "'")
    end
    T.eq(sum.m_value.x, 1, "unchanged")
    local holder = CCValuePoint:new(1, 2)
    local dead = holder.m_value
    holder:delete()
    T.raises(function() CCValuePoint:new_local(dead) end, "dead object for argument #2 in function 'new'")
    T.raises(function() CCRect(0, 0, 1, 1):containsPoint(dead) end,
        "dead object for argument #2 in function 'containsPoint'")
end)

test("text forms", function()
    local r = CCValueRect:new_local()
    T.eq(r:FromString("1,2,3"), "1,2,3")
    T.eq(r.m_value.size.width, 0, "three numbers are not a rectangle")
    T.eq(r:FromString("1,2,3,4"), "1,2,3,4")
    T.eq(r.m_value.size.height, 4)
    local i = CCValueInt:new_local()
    i:FromString("42abc")
    T.eq(i.m_value, 42)
    i:FromString("x")
    T.eq(i.m_value, 0)
    local b = CCValueBool:new_local(true)
    b:FromString("True")
    T.eq(b.m_value, false, "exactly \"true\"")
    T.eq(CCValueColor():FromString(nil), "")
end)

test("a manager owns its prototypes: one per kind, never nil", function()
    local manager = CCValueManager:CreateDefault()
    local colour = manager:GetValue(EValueType_Color)
    T.eq(colour:GetTypeString(), "color")
    T.eq(manager:ValueTypeFromString("rect"), EValueType_Rect)
    local code, name = CCValueManager:SharedManager():ValueTypeFromString("rect")
    T.eq(code, EValueType_Rect)
    T.eq(name, "rect")
    T.eq(manager:ValueTypeFromString("none"), EValueType_Int, "an unknown name")

    local made = manager:CreateValue(EValueType_Point)
    T.eq(made:GetTypeString(), "point")
    made:delete()
    local parsed, text = manager:CreateValueFromString(EValueType_Size, "3,4")
    T.eq(text, "3,4")
    T.eq(tolua.cast(parsed, "CCValueSize").m_value.width, 3)
    parsed:delete()

    manager:UnregistValue(EValueType_Point)
    T.eq(manager:GetValue(EValueType_Point), nil)
    T.eq(manager:CreateValue(EValueType_Point), nil)
    local missing, same = manager:CreateValueFromString(EValueType_Point, "1,2")
    T.eq(missing, nil)
    T.eq(same, "1,2")

    -- a collected value handed to the manager is the manager's from then on
    local point = CCValuePoint:new_local(5, 6)
    manager:RegistValue(point)
    point = nil
    collectgarbage("collect")
    collectgarbage("collect")
    T.eq(tolua.cast(manager:GetValue(EValueType_Point), "CCValuePoint").m_value.x, 5)
    T.raises(function() manager:RegistValue(nil) end, "argument #2 is 'nil'; 'value' expected.")
    local second = CCValuePoint:new_local(1, 1)
    T.raises(function() manager:RegistValue(second) end, "argument out of range in function 'RegistValue'")
    T.eq(second.m_value.x, 1, "still the script's")
    -- removal by a value removes the prototype of its kind
    manager:UnregistValue(second)
    T.eq(manager:GetValue(EValueType_Point), nil)
    T.eq(second.m_value.y, 1)

    local empty = CCValueManager:Create()
    T.eq(empty:GetValue(EValueType_Int), nil)
    local own = CCValueManager:new_local()
    T.eq(own:CreateValue(EValueType_Int), nil)
    own = nil
    collectgarbage("collect")
end)

test("the shared value manager, once purged, stays gone", function()
    CCValueManager:PurgeSharedManager()
    T.raises(function() CCValueManager:SharedManager() end,
        "ASSERT FAILED ON LUA EXECUTE: CCValueManager::SharedManager Purged")
end)
