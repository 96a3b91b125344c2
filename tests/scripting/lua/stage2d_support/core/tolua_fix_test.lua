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
