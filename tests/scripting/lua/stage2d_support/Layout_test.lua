-- Layouts instanced from scripts: classes, members, ids, embeds and the
-- handlers a layout names, as scripts see them.
local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
CCFileUtils:sharedFileUtils():setSearchPaths({ here })

local manager = CCNodeManager:SharedManager()

local function runningScene()
    local scene = CCScene:create()
    T.runScene(scene)
    return scene
end

-- The screen layout under a running scene, ids bound into a host node.
local function screen()
    local scene = runningScene()
    local host = CCNode:create()
    local node, path = manager:CreateNode("layouts/screen", scene, host)
    T.eq(path, "layouts/screen", "the path comes back")
    T.ok(node, "the layout is made")
    T.eq(node:getParent(), nil, "the caller adds it")
    scene:addChild(node)
    return node, host, scene
end

test("the root gets its Lua class, own fields and the engine class's methods", function()
    local node, host = screen()
    T.eq(tolua.type(node), "CCLayer", "type")
    T.eq(host.screen, node, "the root's id is a member of the host")
    T.eq(node.kind, "screen", "a module field")
    T.eq(type(node.onTouch), "function", "a module function")
    T.eq(node:getTag(), -1, "an engine method")
    node.mine = 1
    T.eq(rawget(package.loaded["layouts.Screen"], "mine"), nil, "own fields stay in the object")
    T.eq(node.parentDocument, host, "the owner of the document")
end)

test("ids bind into the nearest object with a class, typed as their node", function()
    local node = screen()
    T.eq(node.title:getTag(), 5, "title")
    T.eq(tolua.type(node.menu), "CCMenu", "menu")
    T.eq(tolua.type(node.okButton), "CCMenuItemImage", "image item")
    T.eq(tolua.type(node.cancel), "CCMenuItemLabel", "label item")
    T.eq(node.okButton:getParent(), node.menu, "items are the menu's children")
    T.eq(node.dialogTitle, nil, "an id below the dialog is the dialog's")
    T.eq(node.dialog:titleTag(), 70, "the dialog's own class reaches its member")
    T.eq(node.dialog.parentDocument, node, "the dialog's document")
    T.eq(node.plain.plainChild:getTag(), -1, "a class ending in _E gives a private field table")
    T.eq(node.plain.kind, nil, "without a class")
    T.eq(node.plain.parentDocument, node, "and still a document")
    T.eq(node.broken:getTag(), 9, "a node whose class is missing is made")
    T.eq(node.lost, nil, "its ids have no object to go to")
    T.eq(node.broken.lost, nil, "nor there")
end)

test("an embed with an id is a prototype scripts can instance", function()
    local node = screen()
    T.eq(tolua.type(node.rowClass), "CCNodeClass", "prototype")
    T.eq(node.ref_rowClass:GetObject(), node.rowClass, "the holder keeps it")
    local host = CCNode:create()
    local row = node.rowClass:CreateNodeInstance(nil, host)
    T.eq(row:getTag(), 40, "instance")
    T.eq(host.rowRoot, row, "bound to the owner given")
end)

test("instancing twice reads the file once and gives two independent trees", function()
    manager:ClearCache("layouts/screen")
    local first = screen()
    T.ok(manager:IsCache("layouts/screen.xml"), "cached under the normalised path")
    local second = screen()
    T.ok(first ~= second, "two trees")
    T.ok(first.title ~= second.title, "two members")
    first.mine = "first"
    T.eq(second.mine, nil, "fields are per object")
    T.eq(manager:CreateNodeClass("layouts/screen"), manager:CreateNodeClass("layouts/screen.xml"), "one prototype")
end)

test("node, touch and keypad handlers reach the class's functions", function()
    local node = screen()
    T.eq(table.concat(node.events, ","), "node enter", "enter")
    T.touch("began", { 1, 100, 100 })
    T.touch("ended", { 1, 100, 100 })
    T.keypad(1)
    T.eq(table.concat(node.events, ","), "node enter,touch 0,touch 2,key backClicked", "events")
    node:removeFromParentAndCleanup(true)
    T.eq(node.events[#node.events], "node cleanup", "cleanup")
end)

test("a tap handler gets the tag and the item; script errors reach the handler", function()
    local node = screen()
    node.okButton:activate()
    T.eq(node.events[#node.events], "tap 11 CCMenuItemImage", "tap (the item keeps its most derived type)")
    local seen = {}
    __G__TRACKBACK__ = function(msg)
        seen[#seen + 1] = tostring(msg)
        return msg
    end
    node.cancel:activate()
    node.noHandler:activate()
    __G__TRACKBACK__ = T.defaultTraceback
    T.eq(#seen, 1, "one error reported")
    T.ok(seen[1]:find("cancel failed", 1, true), "the script's message: " .. tostring(seen[1]))
end)

test("a missing layout is nil with its path", function()
    local node, path = manager:CreateNode("layouts/none", nil, nil)
    T.eq(node, nil, "node")
    T.eq(path, "layouts/none", "path")
    T.eq(manager:IsCache("layouts/none"), false, "not cached")
end)

test("a sprite batch node whose texture is missing is made without texture", function()
    local dir = T.tempdir()
    T.writefile(dir .. "batch.xml", [[
<UI><Node><Childs>
  <SpriteBatchNode id="missing" texture="no-such-image.png" capacity="3"/>
  <SpriteBatchNode id="none"/>
</Childs></Node></UI>]])
    local scene = runningScene()
    local host = CCNode:create()
    local node = manager:CreateNode(dir .. "batch.xml", nil, host)
    T.ok(node, "the layout is made")
    for _, id in ipairs({ "missing", "none" }) do
        local batch = host[id]
        T.eq(tolua.type(batch), "CCSpriteBatchNode", id)
        T.eq(batch:getTexture(), nil, id .. ": no texture")
    end
    T.eq(host.missing:getTextureAtlas():getCapacity(), 3, "the capacity still applies")
    -- a batch node without texture takes sprites and draws
    host.missing:addChild(CCSprite:create())
    T.eq(host.missing:getDescendants():count(), 1)
    scene:addChild(node)
    T.frame(0.1)
    local made = CCSpriteBatchNode:createWithTexture(nil)
    T.eq(tolua.type(made), "CCSpriteBatchNode", "made without texture")
    T.eq(made:getTexture(), nil)
    T.eq(CCSpriteBatchNode:create("no-such-image.png"), nil, "a missing image file still fails")
end)

-- A class script that fails reaches the scripts' message handler (at the
-- place it failed, with its file and line), or the log without one; the
-- layout is made without the class. A missing one is the module loader's
-- log line only.
test("a class script that fails to compile or run is reported with its file and line", function()
    local dir = T.tempdir()
    CCFileUtils:sharedFileUtils():setSearchPaths({ here, dir })
    local layout = '<UI><Node bind="%s" tag="3"/></UI>'
    T.writefile(dir .. "classes/failing.xml", layout:format("Failing"))
    T.writefile(dir .. "classes/Failing.lua", "local Failing = {}\nlocal none\nnone.field = 1\nreturn Failing\n")
    T.writefile(dir .. "classes/garbled.xml", layout:format("Garbled"))
    T.writefile(dir .. "classes/Garbled.lua", "local Garbled = {}\n\nfunction Garbled:show(\nreturn Garbled\n")
    T.writefile(dir .. "classes/absent.xml", layout:format("Absent"))

    local seen = {}
    __G__TRACKBACK__ = function(msg)
        seen[#seen + 1] = debug.traceback(msg)
        return msg
    end
    local made = {}
    local lines = T.logged(function()
        for _, name in ipairs({ "failing", "garbled", "absent" }) do
            made[name] = manager:CreateNode("classes/" .. name .. ".xml", nil, nil)
        end
    end)
    __G__TRACKBACK__ = T.defaultTraceback
    for _, name in ipairs({ "failing", "garbled", "absent" }) do
        T.eq(made[name]:getTag(), 3, name .. " is made")
        T.eq(made[name].show, nil, name .. " has no class")
    end
    T.eq(#seen, 2, "errors reported: " .. table.concat(seen, "\n"))
    T.ok(seen[1]:find('classes/Failing.lua"]:3: attempt to index local \'none\' (a nil value)', 1, true), seen[1])
    T.ok(seen[1]:find('classes/Failing.lua"]:3: in main chunk', 1, true), "handled where it failed: " .. seen[1])
    T.ok(seen[2]:find("error loading module classes.Garbled from file classes/Garbled.lua", 1, true), seen[2])
    T.ok(seen[2]:find('classes/Garbled.lua"]:4: <name> or \'...\' expected near \'return\'', 1, true), seen[2])
    local missing = {}
    for _, line in ipairs(lines) do
        if line:find("Absent", 1, true) then
            missing[#missing + 1] = line
        end
    end
    T.eq(table.concat(missing, "\n"), "Stage2d: can not get file data of classes/Absent.lua", "the missing one")

    -- without a handler, the log; a module that failed once is not run again
    T.writefile(dir .. "classes/unlucky.xml", layout:format("Unlucky"))
    T.writefile(dir .. "classes/Unlucky.lua", "local Unlucky = {}\nerror('unlucky')\n")
    __G__TRACKBACK__ = nil
    lines = T.logged(function()
        made.again = manager:CreateNode("classes/failing.xml", nil, nil)
        made.unlucky = manager:CreateNode("classes/unlucky.xml", nil, nil)
    end)
    __G__TRACKBACK__ = T.defaultTraceback
    T.eq(made.again.show, nil, "still no class")
    T.eq(made.unlucky:getTag(), 3, "made")
    T.eq(table.concat(lines, "\n"), 'Stage2d: [LUA ERROR] [string "classes/Unlucky.lua"]:2: unlucky')
    CCFileUtils:sharedFileUtils():setSearchPaths({ here })
end)
