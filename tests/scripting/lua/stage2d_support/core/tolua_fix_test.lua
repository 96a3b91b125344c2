local T = testkit

test("the same engine object pushed twice is one userdata", function()
    local parent = CCNode:create()
    local child = CCSprite:create()
    parent:addChild(child)
    T.ok(rawequal(parent:getChildAt(0), child), "the child pushed as CCNode is the sprite's userdata")
    T.ok(rawequal(child:getParent(), parent), "the parent again")
    T.ok(rawequal(child:getRoot(), parent), "and through another function")
    T.eq(tolua.type(parent:getChildAt(0)), "CCSprite", "the more specific type stays")
end)

test("a dead object's userdata refuses calls instead of crashing", function()
    local node = CCNode:create()
    node:setTag(7)
    T.eq(node:getTag(), 7, "alive")
    T.drain()  -- the autoreleased node dies
    T.raises(function() node:getTag() end, "invalid 'self' in function 'getTag'")
    T.raises(function() node:setTag(1) end, "invalid 'self' in function 'setTag'")
    T.raises(function() node:getChildAt(0) end, "invalid 'self' in function 'CCNode_getChildAt'")
    local fresh = CCNode:create()
    T.ok(not rawequal(fresh, node), "a new object never reuses the emptied userdata")
    T.eq(fresh:getTag(), -1, "the new object works")
end)

test("an object whose userdata was collected dies quietly and is pushed anew", function()
    local parent = CCNode:create()
    parent:retain()
    parent:addChild(CCNode:create())
    collectgarbage("collect")  -- the child's userdata goes; the child lives on in the engine
    T.drain()
    local child = parent:getChildAt(0)
    T.ok(child ~= nil, "a collected userdata is made again on the next push")
    child:setTag(3)
    child = nil
    collectgarbage("collect")
    parent:release()  -- parent and child die; the child's userdata is already gone
    T.drain()
end)

test("wrong arguments give the conventions' error texts", function()
    local node = CCNode:create()
    T.raises(function() node:setTag("x") end,
        "error in function 'setTag'.\n     argument #2 is 'string'; 'number' expected.")
    T.raises(function() node:registerScriptHandler(1) end, "'[not function]' expected")
    T.raises(function() node:getTag(1) end, "'[no object]' expected")
end)

test("values held in their script value: ownership", function()
    -- name, maker, whether tolua.takeownership takes a fresh one
    local cases = {
        { "a copy handed back", function() return ccp(1, 2) end, false },
        { "a call of the class", function() return CCSize(1, 2) end, false },
        { "new_local", function() return CCRect:new_local(1, 2, 3, 4) end, false },
        { "new", function() return CCPoint:new(1, 2) end, true },
        { "a hand-written copy", function() return CCSprite:create():getDrawBlendFunc() end, false },
    }
    for _, case in ipairs(cases) do
        local name, make, takeable = case[1], case[2], case[3]
        T.eq(tolua.takeownership(make()), takeable, name .. ": taken over")
        local v = make()
        tolua.takeownership(v)
        T.eq(tolua.takeownership(v), false, name .. ": the script's already")
        T.eq(tolua.releaseownership(v), true, name .. ": let go")
        T.eq(tolua.releaseownership(v), false, name .. ": let go once")
    end
end)

test("a part read out of a value keeps that value alive", function()
    local origin = CCRect(1, 2, 3, 4).origin
    local size = CCRectMake(5, 6, 7, 8).size
    local vertex = ccV3F_C4B_T2F_Quad().tl.vertices
    collectgarbage("collect")
    collectgarbage("collect")
    for _ = 1, 1000 do
        local _ = CCRect(9, 9, 9, 9)
    end
    T.eq(origin.x, 1)
    T.eq(origin.y, 2)
    T.eq(size.width, 7)
    T.eq(size.height, 8)
    T.eq(vertex.z, 0)
    origin, size, vertex = nil, nil, nil
    collectgarbage("collect")
    collectgarbage("collect")
end)

test("type checks answer alike once they have seen a class", function()
    local node, sprite = CCNode:create(), CCSprite:create()
    for round = 1, 3 do
        sprite:setPosition(round, 2)
        T.eq(sprite:getPositionX(), round, "a sprite passes for a node")
        T.raises(function() CCSprite.setFlipX(node, true) end,
            "argument #1 is 'CCNode'; 'CCSprite' expected.")
        T.raises(function() node:setPosition(sprite) end, "argument #2 is 'CCSprite'; 'number' expected.")
        T.raises(function() node:setPosition("a", 1) end, "argument #2 is 'string'; 'number' expected.")
        T.raises(function() CCNode.setPosition(ccp(1, 2), ccp(3, 4)) end,
            "argument #1 is 'CCPoint'; 'CCNode' expected.")
    end
    node:setPosition(ccp(5, 6))
    T.eq(node:getPositionY(), 6, "the other overload still takes a point")
end)

test("number arguments: zero, numeric strings and the errors", function()
    local node = CCNode:create()
    -- arguments, the position read back
    local cases = {
        { { 0, 0 }, 0, 0 },
        { { "3", "0" }, 3, 0 },
        { { " 4.5 ", "0x10" }, 4.5, 16 },
        { { -0.0, 7 }, 0, 7 },
    }
    for _, case in ipairs(cases) do
        node:setPosition(unpack(case[1]))
        T.eq(node:getPositionX(), case[2], "x of " .. tostring(case[1][1]))
        T.eq(node:getPositionY(), case[3], "y of " .. tostring(case[1][2]))
    end
    T.raises(function() node:setPosition(1, "0a") end, "argument #3 is 'string'; 'number' expected.")
    T.raises(function() node:setPosition(1, false) end, "argument #3 is 'boolean'; 'number' expected.")
    T.raises(function() node:setPosition(1) end, "argument #3 is '[no object]'; 'number' expected.")
    T.raises(function() ccp(0, nil) end, "argument #2 is 'nil'; 'number' expected.")
    T.eq(ccp("0", 2).y, 2, "a value maker takes them too")
end)

test("a check that has seen more classes than it remembers still answers alike", function()
    local nodes = { CCNode:create(), CCSprite:create(), CCLayer:create(), CCLayerColor:create(ccc4(1, 2, 3, 4)),
        CCScene:create(), CCMenu:create(), CCLabelTTF:create("a", "Arial", 12) }
    local others = { CCArray:create(), CCMoveBy:create(1, ccp(1, 1)), ccp(1, 2), {} }
    for round = 1, 3 do
        for i, value in ipairs(nodes) do
            CCNode.setPosition(value, round, i)
            T.eq(CCNode.getPositionY(value), i, tolua.type(value) .. " passes for a node")
        end
        for _, value in ipairs(others) do
            T.raises(function() CCNode.setPosition(value, 1, 2) end, "'CCNode' expected.")
        end
    end
end)


test("a method looked up through the bases follows changes to the classes", function()
    local sprite = CCSprite:create()
    sprite:setTag(4)
    local original = CCNode.getTag
    for _ = 1, 2 do
        T.eq(sprite:getTag(), 4, "the base's method")
    end
    CCNode.getTag = function() return "replaced" end
    T.eq(sprite:getTag(), "replaced", "a method replaced in the base")
    CCNode.getTag = nil
    T.eq(sprite.getTag, nil, "and none when taken away")
    rawset(CCNode, "getTag", original) -- tolua++ refuses new names in class tables
    T.eq(sprite:getTag(), 4, "the original again")
    tolua.setpeer(sprite, { getTag = function() return "peer" end })
    T.eq(sprite:getTag(), "peer", "a peer comes first")
    T.eq(CCSprite:create():getTag(), -1, "for its object only")
    T.eq(CCRect(1, 2, 3, 4).origin.y, 2, "field getters of a class with fields")
end)

test("a method put into a class between an object's class and the base is found", function()
    local old = CCLayerColor:create(ccc4(1, 2, 3, 4))
    for round = 1, 3 do
        old:setTag(round) -- found in CCNode, through CCLayerRGBA and CCLayer
        T.eq(old:getTag(), round)
    end
    local calls = 0
    rawset(CCLayer, "setTag", function(self, tag) calls = calls + tag end)
    old:setTag(5)
    CCLayerColor:create(ccc4(1, 2, 3, 4)):setTag(7)
    CCLayer:create():setTag(11)
    T.eq(calls, 23, "the new method for old and new objects of every class below it")
    T.eq(old:getTag(), 3, "the base's method was not called")
    CCNode.setTag(old, 6) -- from the base's own table
    T.eq(old:getTag(), 6)
    rawset(CCLayer, "setTag", nil)
    old:setTag(8)
    T.eq(old:getTag(), 8, "the base's again once it is taken away")
    T.eq(calls, 23)
    -- a constant put in between is found as tolua++ finds it
    rawset(CCLayerRGBA, "answer", 42)
    T.eq(old.answer, 42)
    rawset(CCLayerRGBA, "answer", nil)
    T.eq(old.answer, nil)
end)

-- The test C module (see CModules_test.lua), which writes into a table as C
-- modules do.
local function cmodule()
    local path = os.getenv("STAGE2D_TEST_CMODULE")
    T.ok(path, "the module's path is given")
    local saved = package.cpath
    package.cpath = path:match("^(.*/)") .. "?.so;" .. saved
    local module = require("stage2d_test_cmodule")
    package.cpath = saved
    return module
end

test("a method a C module or a bare assignment puts between a class and its base is found at once", function()
    local module = cmodule()
    -- CCLayerColor and CCLayerGradient under CCLayerRGBA, under CCLayer;
    -- CCSprite beside them, under CCNodeRGBA; all under CCNode
    local below = CCLayerColor:create(ccc4(1, 2, 3, 4))
    local beside = CCSprite:create()
    local objects = { below, CCLayerGradient:create(ccc4(1, 2, 3, 4), ccc4(5, 6, 7, 8)), CCLayer:create(), beside }
    local function tags(round)
        for i, object in ipairs(objects) do
            object:setTag(round * 10 + i) -- found in CCNode
        end
    end
    local calls = 0
    local function nearer(self, tag)
        calls = calls + 1
    end
    local saved = rawget(CCNode, "__newindex")
    local writes = {
        { "a C module's lua_rawset", function(f) module.rawset(CCLayer, "setTag", f) end },
        { "an assignment once the base's __newindex is gone", function(f)
            rawset(CCNode, "__newindex", nil)
            tags(2) -- looked up after rawset, before the assignment
            CCLayer.setTag = f -- put in raw: no event
        end },
    }
    local ok, err = pcall(function()
        for _, write in ipairs(writes) do
            tags(1)
            tags(1)
            calls = 0
            write[2](nearer)
            local before = below:getTag()
            tags(3)
            T.eq(calls, 3, write[1] .. ": the two below CCLayer and CCLayer's own take the nearer one")
            T.eq(beside:getTag(), 34, write[1] .. ": the one beside keeps the base's")
            T.eq(below:getTag(), before, write[1] .. ": the base's was not called")
            rawset(CCNode, "__newindex", saved)
            module.rawset(CCLayer, "setTag", nil)
            tags(4)
            T.eq(below:getTag(), 41, write[1] .. ": the base's again once it is gone")
            T.eq(calls, 3)
        end
    end)
    module.rawset(CCLayer, "setTag", nil)
    rawset(CCNode, "__newindex", saved)
    T.ok(ok, tostring(err))
end)

test("methods found through the bases follow random changes to the classes on the way", function()
    -- each lookup against a walk of the classes' own tables, while names
    -- come and go at every level (fresh name strings, collected between)
    local classes = { CCSprite, CCNodeRGBA, CCNode }
    local objects = { CCSprite:create(), CCNode:create() }
    local methods = { "getTag", "setTag", "isVisible", "getZOrder" }
    local saved = {}
    for i, class in ipairs(classes) do
        saved[i] = {}
        for _, name in ipairs(methods) do
            saved[i][name] = rawget(class, name)
        end
    end
    local function walked(object, name)
        local class = getmetatable(object)
        while class do
            local found = rawget(class, name)
            if found ~= nil then
                return found
            end
            class = getmetatable(class)
        end
        return nil
    end
    local function pickName()
        if math.random(2) == 1 then
            return methods[math.random(#methods)]
        end
        return string.format("extra%d", math.random(3))
    end
    math.randomseed(20261214)
    local ok, err = pcall(function()
        for step = 1, 4000 do
            local name = pickName()
            local class = classes[math.random(#classes)]
            local op = math.random(10)
            if op == 1 then
                rawset(class, name, function() return step end)
            elseif op == 2 then
                rawset(class, name, nil)
            elseif op == 3 and rawget(class, name) ~= nil then
                class[name] = function() return -step end -- a name there: no event
            elseif op == 4 and rawget(class, name) ~= nil then
                class[name] = nil
            elseif op == 5 then
                collectgarbage("collect")
            else
                for _, object in ipairs(objects) do
                    for _ = 1, 2 do
                        T.ok(rawequal(object[name], walked(object, name)),
                            string.format("step %d: %s of a %s", step, name, tolua.type(object)))
                    end
                end
            end
        end
    end)
    for i, class in ipairs(classes) do
        for _, name in ipairs(methods) do
            rawset(class, name, saved[i][name])
        end
        for extra = 1, 3 do
            rawset(class, "extra" .. extra, nil)
        end
    end
    T.ok(ok, tostring(err))
    T.eq(objects[1]:getTag(), -1, "the methods back")
end)

test("a class given another metatable answers alike for objects with and without a peer", function()
    local plain, peered = CCLayer:create(), CCLayer:create()
    local below = CCLayerColor:create(ccc4(1, 2, 3, 4))
    tolua.setpeer(peered, { extra = 1 })
    local layers = { plain, peered, below }
    local function tags(want, what)
        for _, layer in ipairs(layers) do
            T.eq(layer:getTag(), want, what .. ", " .. tostring(tolua.getpeer(layer) ~= nil) .. " " .. tolua.type(layer))
        end
    end
    for _, layer in ipairs(layers) do
        layer:setTag(5)
    end
    tags(5, "before")
    local registered = getmetatable(CCLayer)
    -- a mixin that goes on to the registered bases, then one that ends there
    local mixins = {
        { setmetatable({ getTag = function() return "mixin" end }, registered), 9 },
        { { getTag = function() return "mixin" end }, nil },
    }
    local ok, err = pcall(function()
        for _, setter in ipairs({ "setmetatable", "debug.setmetatable" }) do
            local set = setter == "setmetatable" and setmetatable or debug.setmetatable
            for i, case in ipairs(mixins) do
                set(CCLayer, case[1])
                layers[4] = CCLayer:create()
                for _, layer in ipairs(layers) do
                    local what = setter .. ", mixin " .. i .. ", " .. tostring(tolua.getpeer(layer) ~= nil) .. " " ..
                        tolua.type(layer)
                    T.eq(layer:getTag(), "mixin", what)
                    T.eq(layer.setTag and (layer:setTag(9) or CCNode.getTag(layer)), case[2], what .. ": the chain after it")
                    T.eq(layer.extra, tolua.getpeer(layer) and 1, what .. ": the peer")
                end
                layers[4] = nil
                set(CCLayer, registered)
                tags(9, setter .. ": the registered bases again")
            end
        end
    end)
    setmetatable(CCLayer, registered)
    T.ok(ok, tostring(err))
end)

test("a class chain made circular is a loop error, as in stock Lua, wherever the chain is walked", function()
    local plain, peered, layer = CCNode:create(), CCNode:create(), CCLayer:create()
    tolua.setpeer(peered, setmetatable({ extra = 1 }, { __index = function() return nil end }))
    local cases = {
        -- what a script does, the error it meets
        { function(n) return n.missing end, "loop in gettable" },
        { function(n) n.missing = 1 end, "loop in settable" },
        { function(n) return n + 1 end, "loop in gettable" },
        { function(n) return n - n end, "loop in gettable" },
        { function(n) return n * 2 end, "loop in gettable" },
        { function(n) return n / 2 end, "loop in gettable" },
        { function(n) return n < n end, "loop in gettable" },
        { function(n) return n <= n end, "loop in gettable" },
        { function(n) return n == _G[tolua.type(n)]:create() end, "loop in gettable" },
    }
    local common = getmetatable(CCObject)
    local registered = { [CCNode] = getmetatable(CCNode), [common] = getmetatable(common) }
    -- a link between two classes (one that had a metatable), and the end of
    -- the chain given one (the common class had none)
    local circles = {
        { CCNode, CCLayer, { plain, peered, layer } },
        { common, CCLayer, { plain, peered, layer, CCSprite:create() } },
    }
    local ok, err = pcall(function()
        for _, setter in ipairs({ "setmetatable", "debug.setmetatable" }) do
            local set = setter == "setmetatable" and setmetatable or debug.setmetatable
            for c, circle in ipairs(circles) do
                set(circle[1], circle[2])
                for _, node in ipairs(circle[3]) do
                    for i, case in ipairs(cases) do
                        local what = string.format("%s, circle %d, case %d, %s%s", setter, c, i, tolua.type(node),
                            tolua.getpeer(node) and " with a peer" or "")
                        local err = T.raises(function() return case[1](node) end, case[2])
                        T.ok(err:find("tolua_fix_test.lua:%d+: loop in") ~= nil, what .. ": said where: " .. err)
                    end
                    -- what a level before the circle has is still found
                    T.eq(node:getTag(), -1, "a method")
                    node:setTag(3)
                    T.eq(node:getTag(), 3)
                    node:setTag(-1)
                    if tolua.getpeer(node) then
                        T.eq(node.extra, 1, "the peer's")
                    end
                end
                T.raises(function() circle[1].missing = 1 end, "loop in settable")
                -- a value's fields, on the first level of its chain
                local p = ccp(1, 2)
                p.y = 5
                T.eq(p.x + p.y, 6, "fields")
                if circle[1] == common then
                    T.raises(function() return p.missing end, "loop in gettable")
                    T.raises(function() p.missing = 1 end, "loop in settable")
                end
                set(circle[1], registered[circle[1]])
            end
        end
    end)
    setmetatable(CCNode, registered[CCNode])
    setmetatable(common, registered[common])
    T.ok(ok, tostring(err))
    -- the registered chain again: everything as before
    for _, node in ipairs({ plain, peered, layer }) do
        T.eq(node.missing, nil)
        node.missing = 2
        T.eq(node.missing, 2, "stored in its peer")
        T.raises(function() return node + 1 end, "Attempt to perform operation on an invalid operand")
        T.eq(node == node, true)
    end
end)

test("an object given another class's metatable is checked as the class it was pushed with", function()
    local rectClass, spriteClass = getmetatable(CCRect(0, 0, 1, 1)), getmetatable(CCSprite:create())
    local sprite = CCSprite:create()
    -- a real one first, so that its class is one the checks remember
    sprite:setFlipX(true)
    T.eq(sprite:getDrawBlendFunc().src ~= nil, true)
    local point, node = ccp(1, 2), CCNode:create()
    local parent = CCNode:create()
    parent:addChild(node, 0, 7)
    debug.setmetatable(point, rectClass)
    debug.setmetatable(node, spriteClass)
    T.eq(tolua.type(node), "CCSprite", "the metatable is the one given")
    local function refused(fn, what, provided, expected)
        T.raises(fn, what .. "\n     argument #1 is '" .. provided .. "'; '" .. expected .. "' expected.")
    end
    for round = 1, 2 do
        -- fields, methods, hand-written methods, arguments
        refused(function() return point.size end, "error in accessing variable 'size'.", "CCPoint", "const CCRect")
        refused(function() return point.origin end, "error in accessing variable 'origin'.", "CCPoint", "const CCRect")
        T.raises(function() point.size = CCSizeMake(1, 1) end, "error in accessing variable 'size'.")
        refused(function() return point:getMaxX() end, "error in function 'getMaxX'.", "CCPoint", "CCRect")
        refused(function() node:setFlipX(true) end, "error in function 'setFlipX'.", "CCNode", "CCSprite")
        refused(function() return node:getDrawBlendFunc() end, "error in function 'getDrawBlendFunc'.", "CCNode",
            "CCSprite")
        T.raises(function() return CCRect(0, 0, 1, 1):intersectsRect(point) end,
            "argument #2 is 'CCPoint'; 'const CCRect' expected.")
        T.eq(tolua.cast(node, "CCSprite"), nil, "no cast to a class it is not")
        -- what the class it was pushed with has still works
        T.eq(CCPoint.equals(point, ccp(1, 2)), true)
        node:setTag(3)
        T.eq(CCNode.getTag(node), 3)
        -- pushed again by native code, under its own class
        T.ok(rawequal(parent:getChildByTag(3), node), "the same script value")
    end
    -- its own class again: nothing refused
    debug.setmetatable(point, getmetatable(ccp(0, 0)))
    debug.setmetatable(node, getmetatable(parent))
    T.eq(point.x + point.y, 3)
    node:setPosition(1, 2)
    T.eq(node:getPositionX(), 1)
    -- a plain table or none: not an object of any class
    debug.setmetatable(node, { __index = CCSprite })
    refused(function() node:setFlipX(true) end, "error in function 'setFlipX'.", "CCNode", "CCSprite")
    debug.setmetatable(node, getmetatable(parent))
    sprite:setFlipX(false)
    T.eq(sprite:isFlipX(), false)
    -- collected as the class they were pushed with (the leak checker sees
    -- to it that they are)
    local manager = CCValueManager:SharedManager()
    for _, given in ipairs({ getmetatable(CCValueRect:new_local(0, 0, 1, 1)), getmetatable(CCValuePoint:new_local(1, 1)),
        getmetatable(manager:CreateValue(EValueType_Float)) }) do
        debug.setmetatable(manager:CreateValue(EValueType_Int), given)
        debug.setmetatable(manager:CreateValue(EValueType_Rect), given)
    end
    collectgarbage("collect")
    collectgarbage("collect")
end)

test("a name that reads as a number is an index for objects with and without a peer", function()
    local plain, peered = CCNode:create(), CCNode:create()
    tolua.setpeer(peered, {})
    local names = { "nan", "inf", "Infinity", "NAN" }
    local ok, err = pcall(function()
        for _, name in ipairs(names) do
            rawset(CCNode, name, function() return "method" end)
            for _, node in ipairs({ plain, peered, CCSprite:create() }) do
                T.eq(node[name], nil, name .. ", " .. tostring(tolua.getpeer(node) ~= nil) .. " " .. tolua.type(node))
            end
        end
    end)
    for _, name in ipairs(names) do
        rawset(CCNode, name, nil)
    end
    T.ok(ok, tostring(err))
end)

test("setmetatable and debug.setmetatable answer and refuse as the standard library's", function()
    local t, mt = {}, {}
    T.ok(rawequal(setmetatable(t, mt), t))
    T.ok(rawequal(getmetatable(t), mt))
    T.eq(debug.setmetatable(t, nil), true)
    T.eq(getmetatable(t), nil)
    T.raises(function() setmetatable(nil, {}) end, "bad argument #1 to 'setmetatable' (table expected, got nil)")
    T.raises(function() setmetatable({}, 5) end, "bad argument #2 to 'setmetatable' (nil or table expected)")
    T.raises(function() setmetatable(setmetatable({}, { __metatable = 1 }), {}) end,
        "cannot change a protected metatable")
    T.raises(function() debug.setmetatable(5, 5) end, "bad argument #2 to 'setmetatable' (nil or table expected)")
end)

test("peers are set and read on the script libraries' objects only", function()
    local refused = "bad argument #1 to '%s' (object of a script class expected, got %s)"
    local file = io.tmpfile()
    local others = { { file, "userdata" }, { newproxy(true), "userdata" }, { newproxy(false), "userdata" },
        { {}, "table" }, { 5, "number" }, { print, "function" }, { nil, "nil" } }
    for i, other in ipairs(others) do
        local what = "value " .. i
        T.raises(function() tolua.setpeer(other[1], {}) end, string.format(refused, "setpeer", other[2]))
        T.raises(function() tolua.setpeer(other[1], nil) end, string.format(refused, "setpeer", other[2]))
        T.raises(function() tolua.getpeer(other[1]) end, string.format(refused, "getpeer", other[2]))
        T.eq(tolua.cast(other[1], "CCNode"), nil, what .. " casts to nothing")
    end
    -- the file keeps the environment its close function is found in
    file:write("kept")
    file:seek("set")
    T.eq(file:read("*a"), "kept")
    T.eq(file:close(), true)
    T.eq(io.type(file), "closed file")
    local collected = io.tmpfile()
    pcall(function() tolua.setpeer(collected, {}) end)
    collected = nil
    collectgarbage("collect") -- closed by its collector
    -- the bindings' objects, engine objects and values alike
    local node, point = CCNode:create(), ccp(1, 2)
    local dead = CCNode:create()
    T.drain()
    for _, object in ipairs({ node, point, CCSprite:create(), dead }) do
        local peer = { extra = tolua.type(object) }
        tolua.setpeer(object, peer)
        T.ok(rawequal(tolua.getpeer(object), peer), tolua.type(object))
        T.eq(object.extra, tolua.type(object))
        tolua.setpeer(object)
        T.eq(tolua.getpeer(object), nil)
        T.eq(object.extra, nil)
    end
    T.eq(point.y, 2)
    T.raises(function() tolua.setpeer(node, 5) end, "bad argument #2 to 'setpeer' (table expected, got number)")
end)

test("type checks leave the class tables as tolua++ made them", function()
    local function keys(class)
        local list = {}
        for k in pairs(class) do
            list[#list + 1] = type(k) .. ":" .. tostring(k)
        end
        table.sort(list)
        return table.concat(list, " ")
    end
    local before = {}
    local classes = { "CCSprite", "CCNode", "CCObject", "CCPoint", "CCLayerColor" }
    for _, name in ipairs(classes) do
        before[name] = keys(_G[name])
    end
    local sprite = CCSprite:create()
    local node = CCNode:create()
    for _ = 1, 3 do
        sprite:setPosition(1, 2)
        node:addChild(CCSprite:create())
        CCNode.setPosition(CCLayerColor:create(ccc4(1, 2, 3, 4)), 1, 2)
        T.raises(function() CCSprite.setFlipX(node, true) end, "'CCSprite' expected.")
        node:setPosition(ccp(1, 2))
    end
    for _, name in ipairs(classes) do
        T.eq(keys(_G[name]), before[name], name)
        for k in pairs(_G[name]) do
            T.eq(type(k), "string", name .. " has only names as keys")
        end
    end
end)

test("tolua.cast gives a value of a class only when the native object is one", function()
    local node = CCNode:create()
    local sprite = CCSprite:create()
    local item = CCMenuItemFont:create("x")
    local label = item:getLabel() -- made natively, first seen as a CCNode
    local manager = CCValueManager:SharedManager()
    local holder = CCNode:create()
    holder:setUserData(sprite)
    local cases = {
        -- subject, class, the type of the result (nil: refused)
        { node, "CCSprite", nil },
        { node, "CCLayer", nil },
        { node, "CCRGBAProtocol", nil },
        { node, "CCNode", "CCNode" },
        { node, "CCObject", "CCNode" },
        { sprite, "CCNode", "CCSprite" },
        { sprite, "CCRGBAProtocol", "CCRGBAProtocol" },
        { sprite, "CCLabelTTF", nil },
        { label, "CCLabelTTF", "CCLabelTTF" },
        { label, "CCMenu", nil },
        { manager:GetValue(EValueType_Point), "CCValuePoint", "CCValuePoint" },
        { manager:GetValue(EValueType_Point), "CCValueFloat", nil },
        { CCPoint(1, 2), "CCPoint", "CCPoint" },
        { CCPoint(1, 2), "CCRect", nil },
        { CCPoint(1, 2), "CCNode", nil },
        { node, "CCPoint", nil },
        { sprite:getColor(), "ccColor3B", "ccColor3B" },
        { holder:getUserData(), "CCSprite", nil },
        { node, "NoSuchClass", nil },
        { node, nil, nil },
        { nil, "CCNode", nil },
        { 5, "CCNode", nil },
    }
    for i, c in ipairs(cases) do
        local value = tolua.cast(c[1], c[2])
        T.eq(value and tolua.type(value), c[3], "case " .. i .. ": " .. tostring(c[2]))
    end
    -- what a refused cast leaves behind is what it was
    T.eq(tolua.type(node), "CCNode")
    node:setTag(3)
    T.eq(node:getTag(), 3)
    T.raises(function() tolua.cast(node, "CCSprite"):setFlipX(true) end, "attempt to index a nil value")
    -- casts that are right work through the value they give
    label = tolua.cast(label, "CCLabelTTF")
    T.eq(label:getString(), "x")
    sprite:setOpacity(7)
    T.eq(tolua.cast(sprite, "CCRGBAProtocol"):getOpacity(), 7, "another base of the same object")
    T.eq(tolua.cast(manager:GetValue(EValueType_Point), "CCValuePoint").m_value.x, 0)
    local point = CCPoint(1, 2)
    T.eq(tolua.cast(point, "const CCPoint").y, 2, "a value casts to its read-only form")
    -- a dead object casts to nothing
    local dead = CCNode:create()
    T.drain()
    T.eq(tolua.cast(dead, "CCNode"), nil)
end)
