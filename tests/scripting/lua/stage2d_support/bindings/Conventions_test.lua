-- The shape every bound function shares: argument and self errors, overload
-- order, number conversion, tracked pushes and collectors.

local T = testkit

local function message(fn)
    local ok, err = pcall(fn)
    T.ok(not ok, "the call fails")
    return tostring(err)
end

-- Ends with the error text (a call from a script line gets its position in
-- front).
local function endsWith(text, tail)
    return text:sub(-#tail) == tail
end

local handlerCount = T.handlerCount

test("a wrong argument names the function, the position, what was found and what was expected", function()
    local cases = {
        { function() return ccp("a", 2) end,
          "error in function 'ccp'.\n     argument #1 is 'string'; 'number' expected.\n" },
        { function() return CCArray:create():addObject(CCPoint(1, 2)) end,
          "error in function 'addObject'.\n     argument #2 is 'CCPoint'; 'CCObject' expected.\n" },
        { function() return ccpAdd(ccp(1, 2)) end,
          "error in function 'ccpAdd'.\n     argument #2 is '[no object]'; 'const CCPoint' expected.\n" },
        { function() return ccpAdd(ccp(1, 2), nil) end,
          "error in function 'ccpAdd'.\n     argument #2 is 'nil'; 'value' expected.\n" },
        { function() return CCArray:create():count(1) end,
          "error in function 'count'.\n     argument #2 is 'number'; '[no object]' expected.\n" },
        { function() return CCArray.create() end,
          "error in function 'create'.\n     argument #1 is '[no object]'; 'CCArray' expected.\n" },
        { function() return CCArray.create(CCArray:create()) end,
          "error in function 'create'.\n     argument #1 is 'CCArray'; 'CCArray' expected.\n" },
        { function() return CCNode:create():registerScriptHandler(nil) end,
          "error in function 'registerScriptHandler'.\n     argument #2 is 'nil'; 'value' expected.\n" },
        { function() return CCNode:create():registerScriptHandler(3) end,
          "error in function 'registerScriptHandler'.\n     argument #2 is 'number'; '[not function]' expected.\n" },
        { function() return CCString:create("abc"):compare({}) end,
          "error in function 'compare'.\n     argument #2 is 'table'; 'string' expected.\n" },
    }
    for i, case in ipairs(cases) do
        local err = message(case[1])
        T.ok(endsWith(err, case[2]), "case " .. i .. ": " .. err)
    end
end)

test("a wrong self is an argument error at #1", function()
    T.ok(endsWith(message(function() return CCArray.count(CCDictionary:create()) end),
        "error in function 'count'.\n     argument #1 is 'CCDictionary'; 'CCArray' expected.\n"))
    T.ok(endsWith(message(function() return CCRect.getMinX(ccp(1, 2)) end),
        "error in function 'getMinX'.\n     argument #1 is 'CCPoint'; 'CCRect' expected.\n"))
    -- a class function reached through an instance gets the instance at #1
    T.ok(endsWith(message(function() local a = CCArray:create(); return a:create() end),
        "error in function 'create'.\n     argument #1 is 'CCArray'; 'CCArray' expected.\n"))
end)

test("a field read or written on an object of another class is an argument error at #1 too", function()
    local function getter(class, field) return rawget(class, ".get")[field] end
    local function setter(class, field) return rawget(class, ".set")[field] end
    local cases = {
        -- accessor, arguments, the field, what was found, what was expected
        { getter(CCRect, "size"), { ccp(1, 2) }, "size", "CCPoint", "CCRect" },
        { setter(CCRect, "size"), { ccp(1, 2), CCSize(3, 4) }, "size", "CCPoint", "CCRect" },
        { getter(CCRect, "origin"), { ccc3(1, 2, 3) }, "origin", "ccColor3B", "CCRect" },
        { setter(CCRect, "origin"), { CCSize(1, 2), ccp(3, 4) }, "origin", "CCSize", "CCRect" },
        { getter(CCSize, "width"), { ccc3(1, 2, 3) }, "width", "ccColor3B", "CCSize" },
        { setter(CCSize, "width"), { ccc3(1, 2, 3), 5 }, "width", "ccColor3B", "CCSize" },
        { setter(ccV3F_C4B_T2F, "vertices"), { ccc3(1, 2, 3), vertex3(1, 2, 3) }, "vertices", "ccColor3B",
          "ccV3F_C4B_T2F" },
        { getter(CCNodeRGBA, "__CCRGBAProtocol__"), { CCNode:create() }, "__CCRGBAProtocol__", "CCNode",
          "CCNodeRGBA" },
        { getter(CCSize, "height"), { {} }, "height", "table", "CCSize" },
    }
    for i, case in ipairs(cases) do
        local err = message(function() return case[1](unpack(case[2])) end)
        T.ok(endsWith(err, string.format("error in accessing variable '%s'.\n     argument #1 is '%s'; 'const %s' expected.\n",
            case[3], case[4], case[5])), "case " .. i .. ": " .. err)
    end
    -- the class, a read-only one and a class derived from it pass
    local rect = CCRect(1, 2, 3, 4)
    T.eq(getter(CCRect, "size")(rect).width, 3)
    setter(CCRect, "size")(rect, CCSize(7, 8))
    T.eq(rect.size.height, 8)
    rect.origin = ccp(5, 6)
    T.eq(rect.origin.y, 6)
    local coloured = CCNodeRGBA()
    coloured:setColor(ccc3(1, 2, 3))
    local colour = coloured:getColor()
    T.eq(tolua.type(colour), "const ccColor3B")
    T.eq(getter(ccColor3B, "g")(colour), 2, "a read-only value")
    local sprite = CCSprite:create()
    sprite:setOpacity(7)
    T.eq(getter(CCNodeRGBA, "__CCRGBAProtocol__")(sprite):getOpacity(), 7, "a sprite is a CCNodeRGBA")
    T.eq(sprite.__CCRGBAProtocol__:getOpacity(), 7)
    local vertex = ccV3F_C4B_T2F()
    vertex.vertices = vertex3(1, 2, 3)
    T.eq(vertex.vertices.z, 3)
    -- no owner at all is a null owner, as before
    T.ok(endsWith(message(function() return getter(CCSize, "width")() end), "invalid 'self' in accessing variable 'width'"))
    T.ok(endsWith(message(function() return getter(CCSize, "width")(nil) end), "invalid 'self' in accessing variable 'width'"))
end)

test("a nil self names the native function and reaches no native code", function()
    T.ok(endsWith(message(function() return CCArray.count(nil) end), "invalid 'self' in function 'count'"))
    T.ok(endsWith(message(function() return CCPoint.toAngle(nil) end), "invalid 'self' in function 'CCPoint_toAngle'"))
    T.ok(endsWith(message(function() return CCNode.getChildAt(nil, 0) end),
        "invalid 'self' in function 'CCNode_getChildAt'"))
end)

test("an object that died empties its script value", function()
    local node = CCNode:create()
    node:setTag(5)
    T.drain()
    T.ok(endsWith(message(function() return node:getTag() end), "invalid 'self' in function 'getTag'"))
    -- and it passes as nil where nil is allowed
    T.eq(CCArray:create():containsObject(node), false)
end)

test("overloads are tried from the last registered to the first; the report is the first one's", function()
    local p = CCPoint(1, 2)
    T.eq(p.x, 1)
    T.eq(CCPoint().x, 0)
    -- neither overload takes one number: overload 00 (no arguments) reports
    T.ok(endsWith(message(function() return CCPoint(1) end),
        "error in function 'new'.\n     argument #2 is 'number'; '[no object]' expected.\n"))
    local dict = CCDictionary:create()
    dict:setObject(CCString:create("x"), 42)
    -- a numeric string takes the integer overload: one result
    T.eq(select("#", dict:objectForKey("42")), 1)
    -- typed by the declared result, unless pushed before as something more derived
    T.eq(tolua.type(dict:objectForKey("42")), "CCString")
    local copy = CCArray:create():copy()
    dict:setObject(copy, 7)
    copy:release()
    T.eq(tolua.type(dict:objectForKey(7)), "CCObject")
    -- any other string the text overload, which returns the key too
    local value, key = dict:objectForKey("name")
    T.eq(value, nil)
    T.eq(key, "name")
    T.ok(endsWith(message(function() return dict:objectForKey({}) end),
        "error in function 'objectForKey'.\n     argument #2 is 'table'; 'string' expected.\n"))
end)

test("numbers convert by truncating and clamping; narrow types keep the low bits", function()
    local node = CCNode:create()
    local blend = ccBlendFunc()
    local colour = ccColor3B()
    local nan = 0 / 0
    -- input, as int, as unsigned, as byte
    local rows = {
        { -1, -1, 0, 255 },
        { 2 ^ 32 + 5, 2147483647, 4294967295, 255 },
        { 1e300, 2147483647, 4294967295, 255 },
        { nan, 0, 0, 0 },
        { 3.9, 3, 3, 3 },
        { -3.9, -3, 0, 253 },
        { -1e300, -2147483648, 0, 0 },
        { 300, 300, 300, 44 },
    }
    for _, row in ipairs(rows) do
        local input = tostring(row[1])
        node:setTag(row[1])
        T.eq(node:getTag(), row[2], "int of " .. input)
        blend.src = row[1]
        T.eq(blend.src, row[3], "unsigned of " .. input)
        colour.r = row[1]
        T.eq(colour.r, row[4], "byte of " .. input)
        T.eq(ccc3(row[1], 0, 0).r, row[4], "byte argument of " .. input)
    end
    -- numeric strings are numbers
    node:setTag("12")
    T.eq(node:getTag(), 12)
    -- floats round; a huge number becomes infinite rather than undefined
    T.eq(ccp(1e300, 0).x, math.huge)
    T.near(ccp(0.1, 0).x, 0.1, 1e-7)
end)

test("engine-object results are pushed tracked: one script value per object", function()
    local array = CCArray:create()
    local node = CCNode:create()
    array:addObject(node)
    T.ok(rawequal(array:objectAtIndex(0), node), "same value back")
    T.ok(rawequal(array:lastObject(), node), "same value again")
    -- also objects reached first through a result
    local inner = CCArray:create()
    local outer = CCArray:createWithObject(inner)
    local got = outer:objectAtIndex(0)
    T.ok(rawequal(got, outer:lastObject()), "a result is one value")
    inner = nil
    array:removeAllObjects()
    outer:removeAllObjects()
    T.drain()
    -- the node died with the pool: its value is empty, not dangling
    T.ok(endsWith(message(function() return node:getTag() end), "invalid 'self' in function 'getTag'"))
    T.ok(endsWith(message(function() return got:count() end), "invalid 'self' in function 'count'"))
end)

test("a collected script-made node that a parent holds leaves the parent intact", function()
    local parent = CCNode:create()
    parent:retain()
    do
        local child = CCNodeRGBA:new_local()
        child:setTag(7)
        parent:addChild(child)
        T.eq(child:retainCount(), 2)
    end
    collectgarbage("collect")
    collectgarbage("collect")
    local child = parent:getChildAt(0)
    T.eq(child:getTag(), 7)
    T.eq(child:retainCount(), 1)
    -- delete gives back only the script's reference as well
    local other = CCNodeRGBA:new()
    parent:addChild(other)
    other:delete()
    T.eq(parent:getChildAt(1):retainCount(), 1)
    parent:release()
    T.drain()
    T.ok(endsWith(message(function() return child:getTag() end), "invalid 'self' in function 'getTag'"))
end)

test("a handler id made for a call that then fails on its self is given back", function()
    local before = handlerCount()
    message(function() return CCNode.registerScriptHandler(nil, function() end) end)
    T.eq(handlerCount(), before)
    local node = CCNode:create()
    node:registerScriptHandler(function() end)
    T.eq(handlerCount(), before + 1)
end)

test("nil is refused where native code needs an object", function()
    local array = CCArray:create()
    for _, call in ipairs({
        { "addObject", function() array:addObject(nil) end },
        { "insertObject", function() array:insertObject(nil, 0) end },
        { "addObjectsFromArray", function() array:addObjectsFromArray(nil) end },
        { "removeObjectsInArray", function() array:removeObjectsInArray(nil) end },
        { "createWithObject", function() CCArray:createWithObject(nil) end },
        { "createWithArray", function() CCArray:createWithArray(nil) end },
        { "kmGLLoadMatrix", function() kmGLLoadMatrix(nil) end },
        { "kmGLGetMatrix", function() kmGLGetMatrix(0x1700, nil) end },
    }) do
        local err = message(call[2])
        T.ok(err:find("error in function '" .. call[1] .. "'.", 1, true) and err:find("'value' expected", 1, true), err)
    end
    -- where native code takes nil it still passes
    T.eq(CCObject.isEqual(array, nil), false)
    T.eq(array:containsObject(nil), false)
end)

test("method lookup: own and inherited methods, fields, peer tables", function()
    local node = CCNodeRGBA:new_local()
    T.eq(node.getTag, CCNode.getTag)
    T.eq(node.retain, CCObject.retain)
    T.eq(node.noSuchMethod, nil)
    T.eq(node[1], nil)
    local p = ccp(1, 2)
    T.eq(p.x, 1)
    T.eq(p.equals, CCPoint.equals)
    tolua.setpeer(node, { getTag = "from the peer", extra = 5 })
    T.eq(node.getTag, "from the peer")
    T.eq(node.extra, 5)
    T.eq(node.setTag, CCNode.setTag)
end)
