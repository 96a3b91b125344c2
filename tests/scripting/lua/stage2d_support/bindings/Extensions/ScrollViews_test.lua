-- Scroll views, table views and a script table view fed by Lua, as scripts
-- see them.

local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
CCFileUtils:sharedFileUtils():setSearchPaths({ here .. "../../" })

test("a scroll view: made at 200 x 200, offsets, zoom, flags and copies of its sizes", function()
    local view = CCScrollView:create()
    T.eq(tolua.type(view), "CCScrollView")
    T.eq(view:getViewSize().width, 200)
    T.eq(view:getDirection(), kCCScrollViewDirectionBoth)
    local sized = CCScrollView:create(CCSize(100, 50))
    T.eq(sized:getViewSize().height, 50)
    T.raises(function() CCScrollView:create(CCSize(10, 10), CCNode:create()) end,
        "ASSERT FAILED ON LUA EXECUTE: ScrollView Container Must be Layer")
    T.raises(function() CCTableView:create(CCLuaTableView:create():getDataSource(), CCSize(10, 10), CCNode:create()) end,
        "ASSERT FAILED ON LUA EXECUTE: ScrollView Container Must be Layer")

    view:setContentSize(CCSize(400, 600))
    local size = view:getContentSize()
    T.eq(tolua.type(size), "const CCSize")
    T.eq(size.height, 600)
    view:setContentSize(CCSize(400, 800))
    T.eq(size.height, 800, "a reference to the container's size")
    T.eq(view:getContentSize().height, 800)

    view:setBounceable(false)
    view:setContentOffset(ccp(0, -100))
    T.eq(view:getContentOffset().y, -100, "moved at once")
    view:setContentOffset(ccp(0, 50))
    T.eq(view:getContentOffset().y, 0, "held inside the limits without bouncing")
    T.eq(view:minContainerOffset().y, -600)
    T.eq(view:maxContainerOffset().x, 0)
    view:setZoomScale(1.5)
    T.eq(view:getZoomScale(), 1, "held to the zoom limits")

    for _, flag in ipairs({ "Bounceable", "ScrollingEnabled", "ClippingToBounds" }) do
        view["set" .. flag](view, false)
        T.eq(view["is" .. flag](view), false, flag)
        view["set" .. flag](view, true)
        T.eq(view["is" .. flag](view), true, flag)
    end
    view:SetDeaccelerateScrollingEnabled(false)
    T.eq(view:isDeaccelerateScrollingEnabled(), false)
    T.eq(view:isDragging(), false)
    T.eq(view:isTouchMoved(), false)
    T.eq(view:isTouchDistributed(), false)
    view:setDirection(kCCScrollViewDirectionVertical)
    T.eq(view:getDirection(), 1)
    -- a number outside the directions is held to them
    view:setDirection(7)
    T.eq(view:getDirection(), kCCScrollViewDirectionBoth)
    view:setDirection(-1e9)
    T.eq(view:getDirection(), kCCScrollViewDirectionNone)
    view:setDirection(kCCScrollViewDirectionVertical)
    T.eq(view:getDelegate(), nil)

    local child = CCNode:create()
    view:addChild(child, 3, 9)
    T.ok(rawequal(child:getParent(), view:getContainer()), "children go to the container")
    T.eq(view:isNodeVisible(child), true)
    T.raises(function() view:isNodeVisible(nil) end, "error in function 'isNodeVisible'")
    view:pause(nil)
    view:resume(view)

    CCScrollView:setScrollDirectionAdjust(-2)
    T.eq(CCScrollView:getScrollDirectionAdjust(), 2, "kept as its absolute value")
    CCScrollView:setScrollDirectionAdjust(1)
    T.eq(CCTableView.setScrollDirectionAdjust, nil, "a class function is not inherited by class tables")
end)

-- A script table view over `count` rows of 100 x 40 in a 100 x 100 view,
-- filled top down from the row layout, its handlers noting in `calls`.
local function fedTable(count, calls)
    local view = CCLuaTableView:create()
    view:setViewSize(CCSize(100, 100))
    view:SetCellSize(100, 40)
    view:setVerticalFillOrder(kCCTableViewFillTopDown)
    T.eq(view:SetCellTemplate("layouts/rows/row"), "layouts/rows/row")
    view:SetCellNum(count)
    view:SetCellUpdateHandler(function(cell, idx)
        calls[#calls + 1] = "update " .. idx .. " " .. tolua.type(cell)
    end)
    view:SetCellRemoveHandler(function(cell)
        calls[#calls + 1] = "remove " .. cell:getIdx()
    end)
    return view
end

test("a table view fed by Lua: cells made from the template, filled for their indexes and recycled", function()
    local calls = {}
    local view = fedTable(6, calls)
    T.eq(view:GetCellNum(), 6)
    T.eq(view:numberOfCellsInTableView(view), 6)
    T.eq(view:cellSizeForTable(view).height, 40)
    view:reloadData()
    T.eq(table.concat(calls, ","), "update 0 CCTableViewCell,update 1 CCTableViewCell,update 2 CCTableViewCell")
    local first = view:cellAtIndex(0)
    T.eq(tolua.type(first), "CCTableViewCell")
    T.eq(first:getIdx(), 0)
    T.eq(view:cellAtIndex(5), nil, "not shown")

    for i = #calls, 1, -1 do
        calls[i] = nil
    end
    view:SetCellUpdateHandler(function(cell, idx) calls[#calls + 1] = "again " .. idx end)
    view:setContentOffset(ccp(0, 0))
    T.eq(table.concat(calls, ","), "remove 0,remove 1,remove 2,again 3,again 4,again 5",
        "recycled before the new indexes are filled")
    T.eq(view:dequeueCell(), nil, "the recycled cells are in use again")
    T.eq(view:getVerticalFillOrder(), kCCTableViewFillTopDown)
    view:setVerticalFillOrder(5)
    T.eq(view:getVerticalFillOrder(), kCCTableViewFillBottomUp, "held to the fill orders")
end)

test("a plain table view takes its cells from the script table view's data source", function()
    local calls = {}
    local feeder = fedTable(3, calls)
    local source = feeder:getDataSource()
    T.eq(tolua.type(source), "CCTableViewDataSource")
    local plain = CCTableView:create(source, CCSize(100, 100))
    T.eq(tolua.type(plain), "CCTableView")
    T.eq(table.concat(calls, ","), "update 0 CCTableViewCell,update 1 CCTableViewCell,update 2 CCTableViewCell")
    T.ok(plain:cellAtIndex(2) ~= nil, "a cell for the last index")
    T.eq(plain:getDelegate(), nil, "the table delegate, not the scroll-view delegate")
    T.eq(tolua.type(feeder:getDelegate()), "CCTableViewDelegate")
    -- a table without a data source is refused
    T.raises(function() CCTableView:create(nil, CCSize(10, 10)) end, "argument #2 is 'nil'; 'value' expected.")
    T.raises(function() CCTableView:create(nil, CCSize(10, 10), nil) end, "argument #2 is 'nil'; 'value' expected.")
    local withContainer = CCTableView:create(source, CCSize(50, 50), CCLayer:create())
    T.eq(tolua.type(withContainer), "CCTableView")
end)

test("what serves a table lives as long as the table; script values of what died are empty", function()
    local scene = CCScene:create()
    T.runScene(scene)
    local calls = {}
    local feeder = fedTable(2, calls)
    local plain = CCTableView:create(feeder:getDataSource(), CCSize(100, 100))
    plain:setDelegate(feeder:getDelegate())
    scene:addChild(plain)
    T.drain() -- the script table view is in no tree: the plain table keeps it
    T.eq(feeder:GetCellNum(), 2)
    plain:reloadData()
    T.eq(plain:cellAtIndex(1) ~= nil, true)

    local lone = CCLuaTableView:create()
    local source, delegate = lone:getDataSource(), lone:getDelegate()
    local scrolls = CCScrollView.getDelegate(plain)
    T.drain()
    T.raises(function() lone:GetCellNum() end, "invalid 'self'")
    T.raises(function() CCTableView:create(source, CCSize(10, 10)) end, "dead object for argument #2 in function 'create'")
    plain:setDelegate(delegate)
    T.eq(plain:getDelegate(), nil, "an emptied value clears the delegate")

    -- a scroll view does not keep its delegate: one that dies leaves it none
    local view = CCScrollView:create()
    view:retain()
    T.ok(rawequal(scrolls, CCScrollView.getDelegate(plain)), "a table is its own scroll delegate")
    view:setDelegate(scrolls)
    CCScrollView.setDelegate(plain, scrolls)
    plain:removeFromParentAndCleanup(true)
    T.drain()
    T.raises(function() feeder:GetCellNum() end, "invalid 'self'", "let go with the plain table")
    T.eq(view:getDelegate(), nil, "the delegate died with its table")
    view:setContentOffset(CCPoint(-5, -5)) -- nothing left to tell

    -- a script delegate the script lets go of while the view still uses it
    local scrolled = 0
    view:setDelegate(CCLuaScrollViewDelegate:new_local(function() scrolled = scrolled + 1 end, function() end))
    view:setContentOffset(CCPoint(-6, -6))
    T.eq(scrolled, 1)
    collectgarbage("collect")
    T.eq(view:getDelegate(), nil, "a collected script delegate leaves the view")
    view:setContentOffset(CCPoint(-7, -7))
    T.eq(scrolled, 1)
    view:release()
end)

test("a script table view without a template gives no cell; handlers are functions and replace each other", function()
    local view = CCLuaTableView:create()
    view:SetCellNum(2)
    T.eq(view:tableCellAtIndex(view, 0), nil)
    T.raises(function() view:tableCellAtIndex(nil, 0) end, "error in function 'tableCellAtIndex'")

    local before = T.handlerCount()
    view:SetCellTouchHandler(function() end)
    T.eq(T.handlerCount(), before + 1)
    view:SetCellTouchHandler(function() end)
    T.eq(T.handlerCount(), before + 1, "the first one is given back")
    T.raises(function() view:SetCellHighlightHandler(nil) end, "argument #2 is 'nil'; 'value' expected.")
    T.raises(function() view:SetCellHighlightHandler(3) end, "'[not function]' expected.")
    T.eq(T.handlerCount(), before + 1)
    -- no did-scroll or did-zoom handler: nothing to call
    view:luaScrollViewDidScroll(view)
    view:luaScrollViewDidZoom(nil)
end)

test("cells: one index that reset forgets", function()
    local calls = {}
    local view = fedTable(1, calls)
    view:reloadData()
    local cell = view:cellAtIndex(0)
    cell:setObjectID(7)
    T.eq(cell:getIdx(), 7)
    cell:setIdx(4)
    T.eq(cell:getObjectID(), 4)
    cell:reset()
    T.eq(cell:getIdx(), 4294967295)
    T.eq(cell:getObjectID(), 4294967295)
end)
