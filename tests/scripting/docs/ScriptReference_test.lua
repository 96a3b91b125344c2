-- The script reference the build writes from the declaration files, one page
-- per library, against the libraries as scripts see them: every class it
-- lists is there with its script base, every function and field it lists is
-- the class's, and the class has no function the page leaves out.

local T = testkit
local dir = os.getenv("STAGE2D_REFERENCE_DIR")
local libraries = {}
for name in (os.getenv("STAGE2D_SCRIPT_LIBRARIES") or ""):gmatch("[^,]+") do
    libraries[#libraries + 1] = name
end
local registry = debug.getregistry()

local function read(path)
    local f = io.open(path, "rb")
    if not f then
        return nil
    end
    local text = f:read("*a")
    f:close()
    return text
end

local function set(list)
    local s = {}
    for _, v in ipairs(list) do
        s[v] = true
    end
    return s
end

test("every library has its page", function()
    T.ok(dir, "STAGE2D_REFERENCE_DIR")
    local sorted = { unpack(libraries) }
    table.sort(sorted)
    T.eq(table.concat(sorted, " "), "Extensions GameBaseLib MGDataEyeLib MGLib SdkLib Stage2d SystemLib",
        "the script libraries")
    for _, lib in ipairs(libraries) do
        local page = read(dir .. "/" .. lib .. ".md")
        T.ok(page, lib .. ".md")
        T.ok(page:find("# The script library " .. lib, 1, true), lib .. " page title")
        local index = dofile(dir .. "/" .. lib .. ".lua")
        T.eq(index.library, lib)
        for _, c in ipairs(index.classes) do
            T.ok(page:find("\n## " .. c.name .. "\n", 1, true), lib .. " page has " .. c.name)
        end
    end
    -- a few entries as a reader sees them
    local stage2d = read(dir .. "/Stage2d.md")
    T.ok(stage2d:find("## CCSprite\n\nBase: CCNodeRGBA", 1, true), "CCSprite and its base")
    T.ok(stage2d:find("| static `create` | const char* pszFileName | CCSprite* |", 1, true), "CCSprite:create")
    T.ok(stage2d:find("| `registerScriptTouchHandler` | function funcID, bool bIsMultiTouches = false, "
        .. "int nPriority = 0, bool bSwallowsTouches = false | void |", 1, true), "a handler with defaults")
    T.ok(stage2d:find("| `kCCTouchesOneByOne` | 1 |", 1, true), "a constant")
end)

test("what the pages list is what the libraries register", function()
    -- a library may add functions to another's class: a class's functions
    -- are those of every page that lists it
    local classes, order = {}, {}
    for _, lib in ipairs(libraries) do
        local index = dofile(dir .. "/" .. lib .. ".lua")
        for _, c in ipairs(index.classes) do
            local merged = classes[c.name]
            if not merged then
                merged = { lib = lib, bases = c.bases, functions = {}, fields = {}, constants = {} }
                classes[c.name] = merged
                order[#order + 1] = c.name
            end
            for _, key in ipairs({ "functions", "fields", "constants" }) do
                for _, name in ipairs(c[key]) do
                    merged[key][#merged[key] + 1] = name
                end
            end
        end
        for _, f in ipairs(index.functions) do
            T.eq(type(rawget(_G, f)), "function", lib .. ": function " .. f)
        end
        for _, constant in ipairs(index.constants) do
            T.ok(rawget(_G, constant) ~= nil, lib .. ": constant " .. constant)
        end
    end
    for _, name in ipairs(order) do
        local c = classes[name]
        local class = rawget(_G, name)
        T.eq(type(class), "table", c.lib .. ": class " .. name)
        if c.bases[1] then
            T.eq(registry.tolua_super[class][c.bases[1]], true, name .. " passes as " .. c.bases[1])
        end
        local listed = set(c.functions)
        for _, f in ipairs(c.functions) do
            T.eq(type(rawget(class, f)), "function", c.lib .. ": " .. name .. "." .. f)
        end
        for key, value in pairs(class) do
            if type(value) == "function" and type(key) == "string" and not key:match("^[._]") then
                T.ok(listed[key], c.lib .. ": " .. name .. "." .. key .. " is on a page")
            end
        end
        local getters = rawget(class, ".get") or {}
        for _, field in ipairs(c.fields) do
            T.ok(getters[field] ~= nil, c.lib .. ": field " .. name .. "." .. field)
        end
        for _, constant in ipairs(c.constants) do
            T.ok(rawget(class, constant) ~= nil, c.lib .. ": constant " .. name .. "." .. constant)
        end
    end
    T.ok(#order > 300, "classes checked: " .. #order)
end)

-- Functions written by hand are registered in C blocks of the declaration
-- files; each has the signature the page shows for it. The files are read
-- here with a looser eye than the generator's, so a registration it missed
-- shows too.
test("every function written by hand has its signature", function()
    local signatures = {}
    for _, lib in ipairs(libraries) do
        local index = dofile(dir .. "/" .. lib .. ".lua")
        local page = read(dir .. "/" .. lib .. ".md")
        for symbol, shown in pairs(index.by_hand) do
            signatures[symbol] = shown
            local name = shown:match("^([%w_]+)%(")
            T.ok(name and page:find("`" .. name .. "` (written by hand) |", 1, true), lib .. " shows " .. shown)
        end
    end
    local root = T.scriptDir() .. "../../../"
    local files = io.popen("find '" .. root .. "' -name build -prune -o -name '*.pkg' -print")
    local registered = 0
    for path in files:lines() do
        local inBlock = false
        for line in io.lines(path) do
            if line:match("^%s*%$<") then
                inBlock = true
            elseif line:match("^%s*%$>") then
                inBlock = false
            elseif inBlock then
                local name, symbol = line:match('tolua_function%s*%(%s*tolua_S%s*,%s*"([^"]+)"%s*,%s*([%w_]+)')
                T.ok(name or not line:find("tolua_function", 1, true), path .. ": a registration is read: " .. line)
                if name and not name:match("^%.") then
                    registered = registered + 1
                    local shown = signatures[symbol]
                    T.ok(shown, path .. ": " .. name .. " has a signature")
                    T.ok(shown and shown:match("^" .. name .. "%(.*%) %-> %S"), path .. ": " .. tostring(shown))
                end
            end
        end
    end
    files:close()
    T.ok(registered >= 28, "functions written by hand found: " .. registered)
    T.eq(signatures.tolua_MGLib_MGNetStream_ReadArray00, "ReadArray(int code, int count) -> {value, ...}")
    T.eq(signatures.tolua_Stage2d_CCImage_initWithImageData00, "initWithImageData(string data, int dataLen, "
        .. "EImageFormat eFmt = kFmtUnKnown, int nWidth = 0, int nHeight = 0, int nBitsPerComponent = 8) -> bool")
end)

-- The element kinds' page: every element a shipped or documented layout,
-- model or time-line file uses is on it, with the attributes those files
-- give it.
local function elementKinds()
    local kinds = {}
    local index = dofile(dir .. "/Elements.lua")
    for _, e in ipairs(index) do
        local children = {}
        for path, c in pairs(e.child_elements) do
            children[path] = { holds = c.holds, attributes = c.attributes == "any" and "any" or set(c.attributes) }
        end
        kinds[e.kind .. ":" .. e.name] = { attributes = set(e.attributes), children = set(e.children),
            childElements = children, defaults = e.defaults }
    end
    return kinds, index.handlers
end

test("the element kinds' page lists what the game files use", function()
    local page = read(dir .. "/Elements.md")
    T.ok(page, "Elements.md")
    local kinds = elementKinds()
    local uses = {
        { "layout:Node", { "bind", "id" }, { "Content", "Childs", "Pos" } },
        { "layout:LabelTTF", { "id", "text", "fontName", "fontSize" }, { "Pos", "Scale", "Anchor" } },
        { "layout:LayerColor", { "id", "color", "opacity" }, { "Content", "Pos", "Scale" } },
        { "component:UI", { "name", "type" }, {} },
        { "component:Script", { "bind" }, {} },
        { "track:KeyFrameTrack", { "type" }, { "Frames" } },
        { "affecter:NodeScale", { "node", "delta" }, {} },
        { "affecter:NodeScaleX", { "node", "delta" }, {} },
        { "affecter:NodeColor", { "node", "delta" }, {} },
        { "binder:Node", {}, {} },
    }
    for _, use in ipairs(uses) do
        local kind = kinds[use[1]]
        T.ok(kind, use[1] .. " is on the page")
        for _, a in ipairs(use[2]) do
            T.ok(kind.attributes[a], use[1] .. " takes the attribute " .. a)
        end
        for _, c in ipairs(use[3]) do
            T.ok(kind.children[c], use[1] .. " takes the child element " .. c)
        end
        T.ok(page:find("| `" .. use[1]:match(":(.*)") .. "` |", 1, true), use[1] .. " has its row")
    end
    T.ok(not kinds["layout:Nothing"], "only what is registered")
end)

-- The child elements' attributes and the handler attributes, on the page
-- as the guide's layouts use them: every element of the guide's layout
-- files is a kind (under UI or Childs) or a child element of the nearest
-- kind, with the attributes they give it.
test("the element kinds' page lists the child elements' attributes and what handlers get", function()
    local page = read(dir .. "/Elements.md")
    local kinds, handlers = elementKinds()
    local node = kinds["layout:Node"].childElements
    for path, attributes in pairs({ Pos = { "x", "y", "relative" }, Content = { "w", "h" }, Anchor = { "x", "y" },
        Scale = { "x", "y" } }) do
        T.ok(node[path], "Node's child element " .. path)
        for _, a in ipairs(attributes) do
            T.ok(node[path].attributes[a], path .. " takes " .. a)
        end
    end
    T.eq(node.Childs.holds, "node", "Childs holds node elements")
    T.ok(kinds["layout:Sprite"].childElements.Frame.attributes.file, "a sprite's Frame takes its file")
    T.ok(kinds["layout:Sprite"].childElements.Frame.attributes.sheet, "and its sheet")
    local button = kinds["layout:Button"].childElements
    T.ok(button.Event.attributes.value and button.Event.attributes.handler, "a button's Event: value, handler")
    T.ok(button.Normal.attributes.text and button.Normal.attributes.file, "a button's state: text, file")
    T.ok(kinds["track:KeyFrameTrack"].childElements["Frames/Frame"].attributes.t, "a key frame's time")
    T.ok(page:find("| `Pos` | `x`, `y`, `relative` | `x`, `y`: where the node's anchor point goes", 1, true),
        "the Pos row with what its attributes take")
    T.ok(page:find("| `Event` | `handler`, `value` |", 1, true), "the Event row")

    -- every handler attribute is said what its function gets
    T.ok(page:find("\n## Handler attributes\n", 1, true), "the handlers' section")
    local count = 0
    for key, gets in pairs(handlers) do
        count = count + 1
        T.ok(#gets > 0, "what " .. key .. " gets")
    end
    for _, key in ipairs({ "tapHandler", "touchHandler", "enterHandler", "keypadHandler", "Event.handler",
        "LuaHandler.handler", "TouchScript.touchHandler" }) do
        T.ok(handlers[key], key .. " is on the page")
    end
    T.ok(count >= 15, "handler attributes: " .. count)
    T.ok(page:find("| `tapHandler` | `MenuItem`", 1, true), "tapHandler's row")

    -- what the guide says of pass-through: nodes are; menus, buttons,
    -- scroll views, edit boxes and rich labels are not
    for name, passes in pairs({ Node = "true", Sprite = "true", Layer = "true", LayerColor = "true",
        Menu = "false", Button = "false", ScrollView = "false", EditBox = "false", RichLabel = "false" }) do
        T.eq(kinds["layout:" .. name].defaults.passThrough, passes, name .. "'s passThrough")
    end

    -- the guide's layouts, element by element
    local guide = read(T.scriptDir() .. "../../../docs/writing-a-game.md")
    local layouts = 0
    for file, xml in guide:gmatch("```xml file=(ui/%S+)\n(.-)```") do
        layouts = layouts + 1
        local stack = {}
        for close, name, attributes, empty in xml:gmatch("<(/?)(%w+)([^>]-)(/?)>") do
            if close == "/" then
                table.remove(stack)
            else
                local parent = stack[#stack]
                local entry = { name = name }
                if not parent or parent.name == "UI" or parent.name == "Childs" then
                    if name ~= "UI" then
                        entry.kind = kinds["layout:" .. name]
                        T.ok(entry.kind, file .. ": the kind " .. name)
                        for a in attributes:gmatch("(%w+)=") do
                            T.ok(entry.kind.attributes[a], file .. ": " .. name .. " takes " .. a)
                        end
                    end
                else
                    -- a child element: its path from the nearest kind
                    local owner = #stack
                    while not stack[owner].kind do
                        owner = owner - 1
                    end
                    local parts = {}
                    for i = owner + 1, #stack do
                        parts[#parts + 1] = stack[i].name
                    end
                    parts[#parts + 1] = name
                    entry.path = table.concat(parts, "/")
                    local child = stack[owner].kind.childElements[entry.path]
                    T.ok(child, file .. ": " .. entry.path .. " under " .. stack[owner].name)
                    for a in attributes:gmatch("(%w+)=") do
                        T.ok(child and (child.attributes == "any" or child.attributes[a]),
                            file .. ": " .. entry.path .. " takes " .. a)
                    end
                end
                if empty ~= "/" then
                    stack[#stack + 1] = entry
                end
            end
        end
    end
    T.ok(layouts >= 1, "the guide's layouts")
end)

-- What the page says a handler's function gets is what it gets: a menu
-- item's tapHandler, a button's Event handler, a node's enterHandler, each
-- a method of the layout's bound class.
test("a handler attribute's method gets what the page says", function()
    local folder = T.tempdir()
    T.writefile(folder .. "ui/handlers.xml", [[
<UI>
  <Node bind="HandlerProbe" enterHandler="entered">
    <Childs>
      <Menu><Childs><MenuItem id="item" tag="7" tapHandler="tapped"/></Childs></Menu>
      <Button id="button"><Event value="96" handler="pressed"/></Button>
    </Childs>
  </Node>
</UI>]])
    T.writefile(folder .. "ui/HandlerProbe.lua", [[
local HandlerProbe = {}
function HandlerProbe:tapped(...) self.calls[#self.calls + 1] = { "tapped", ... } end
function HandlerProbe:pressed(...) self.calls[#self.calls + 1] = { "pressed", ... } end
function HandlerProbe:entered(...) self.calls[#self.calls + 1] = { "entered", ... } end
return HandlerProbe
]])
    CCFileUtils:sharedFileUtils():addSearchPath(folder)
    package.path = folder .. "?.lua;" .. package.path
    local scene = T.runningScene()
    local node = CCNodeManager:SharedManager():CreateNode("ui/handlers")
    T.ok(node, "the layout")
    node.calls = {}
    scene:addChild(node)
    node.item:activate()
    node.button:sendActionsForControlEvents(32)
    node.button:sendActionsForControlEvents(1) -- not in the mask
    local calls = node.calls
    T.eq(#calls, 3, "three calls")
    T.eq(calls[1][1] .. " " .. calls[1][2], "entered enter", "enterHandler: the node's event")
    T.eq(calls[2][1] .. " " .. calls[2][2], "tapped 7", "tapHandler: the item's tag")
    T.eq(tolua.type(calls[2][3]), "CCMenuItem", "and the item")
    T.eq(calls[3][1], "pressed", "the Event's handler")
    T.eq(tolua.type(calls[3][2]), "CCControlButton", "the control")
    T.eq(calls[3][3], 32, "and the event")
    node:removeFromParentAndCleanup(true)
end)

-- What the enterHandler row names is what the bound method hears, through
-- scene transitions too: the transition events are not sent to Lua.
test("an enterHandler hears the events its row names, transitions included", function()
    local _, handlers = elementKinds()
    local named = {}
    for event in handlers.enterHandler:gmatch('`"(%w+)"`') do
        named[#named + 1] = event
    end
    T.eq(table.concat(named, " "), "enter exit cleanup", "the events the row names")

    local folder = T.tempdir()
    T.writefile(folder .. "ui/events.xml", '<UI><Node bind="EventProbe" enterHandler="heard"/></UI>')
    T.writefile(folder .. "ui/EventProbe.lua", [[
local EventProbe = {}
function EventProbe:heard(event) self.events[#self.events + 1] = event end
return EventProbe
]])
    CCFileUtils:sharedFileUtils():addSearchPath(folder)
    package.path = folder .. "?.lua;" .. package.path
    T.runScene(CCScene:create())
    local node = CCNodeManager:SharedManager():CreateNode("ui/events")
    local events = {}
    node.events = events
    local scene = CCScene:create()
    scene:addChild(node)
    local director = CCDirector:sharedDirector()
    director:replaceScene(CCTransitionFade:create(0.2, scene))
    T.frames(8, 0.1)
    T.ok(rawequal(director:getRunningScene(), scene), "the transition into the scene ended")
    director:replaceScene(CCTransitionFade:create(0.2, CCScene:create()))
    T.frames(8, 0.1)
    T.eq(table.concat(events, " "), table.concat(named, " "), "what the method heard")
end)

-- A function returns what its row lists: its own result, then the numbers,
-- bools and strings it takes by pointer or reference.
test("the results a function's row lists are what a script gets", function()
    local extensions = read(dir .. "/Extensions.md")
    local stage2d = read(dir .. "/Stage2d.md")
    T.ok(extensions:find("| `CreateNode` | const std::string& path, CCNode* parent = NULL, CCNode* owner = NULL | "
        .. "CCNode*, std::string path |", 1, true), "CreateNode's row")
    T.ok(extensions:find("| `IsCache` | const std::string& path | bool, std::string path |", 1, true),
        "IsCache's row")
    T.ok(stage2d:find("| `getPosition` | float* x = 0, float* y = 0 | float x, float y |", 1, true),
        "getPosition's row")
    T.ok(stage2d:find("| `setPosition` | float x, float y | void |", 1, true), "setPosition's row")

    local folder = T.tempdir()
    T.writefile(folder .. "ui/plain.xml", "<UI><Node/></UI>")
    CCFileUtils:sharedFileUtils():addSearchPath(folder)
    local manager = CCNodeManager:SharedManager()
    local made = T.pack(manager:CreateNode("ui/plain"))
    T.eq(made.n, 2, "CreateNode's results")
    T.eq(tolua.type(made[1]), "CCNode")
    T.eq(made[2], "ui/plain")
    local cached = T.pack(manager:IsCache("ui/plain"))
    T.eq(cached.n, 2, "IsCache's results")
    T.eq(cached[1], true)
    T.eq(cached[2], "ui/plain")
    local node = CCNode:create()
    node:setPosition(3, 4)
    local position = T.pack(node:getPosition())
    T.eq(position.n, 2, "getPosition's results")
    T.eq(position[1], 3)
    T.eq(position[2], 4)
    T.eq(T.pack(node:setPosition(1, 2)).n, 0, "setPosition's")
    -- handed on whole, the path goes along: as the page says, keep the node
    local scene = T.runningScene()
    T.raises(function() scene:addChild(manager:CreateNode("ui/plain")) end, "argument #3 is 'string'")
    scene:addChild((manager:CreateNode("ui/plain")))
    T.eq(scene:getChildrenCount(), 1)
end)
