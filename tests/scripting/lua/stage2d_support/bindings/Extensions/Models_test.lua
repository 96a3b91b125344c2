-- Model trees as scripts walk them: paths, children, components pushed under
-- their own types, links, the manager's cache; text arguments come back as
-- extra results.

local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
local files = T.tempdir()
CCFileUtils:sharedFileUtils():setSearchPaths({ files, here .. "../../" })
package.path = here .. "../../?.lua;" .. package.path

-- A kingdom of two towns with a market each; the capital has a layout
-- component and the kingdom a script component.
T.writefile(files .. "tree/kingdom.xml", [[
<Root>
  <Model name="kingdom">
    <Components>
      <Script name="crown" bind="/models/Unit"><Data who="crown"/></Script>
    </Components>
    <Childs>
      <Model name="capital">
        <Components><UI name="map" type="/layouts/rows/row"/></Components>
        <Childs><Model name="market"/></Childs>
      </Model>
      <Model name="village">
        <Childs><Model name="market"/></Childs>
      </Model>
    </Childs>
  </Model>
</Root>]])
T.writefile(files .. "tree/farm.xml", [[<Root><Model name="farm"/></Root>]])

local manager = CCModelManager:SharedManager()

test("a model tree walked by names and paths", function()
    T.eq(manager:StartRootModel("/tree/kingdom"), "/tree/kingdom")
    local root = manager:GetRootModel()
    T.eq(root:GetName(), "", "the root model's name")
    T.eq(root:GetOwnerDocument(), "tree/kingdom.xml")

    local capital, name = root:GetChild("capital")
    T.eq(name, "capital")
    T.eq(capital:GetName(), "capital")
    T.ok(rawequal(capital:GetParent(), root), "its parent")
    local market = root:FindModel("capital/market")
    T.ok(rawequal(market:GetParent(), capital))
    T.ok(rawequal(market:FindModel(".."), capital), "up one")
    T.ok(rawequal(market:FindModel("/village/market"), root:FindModel("village/market")), "from the top")
    T.ok(rawequal(market:FindModel(""), market), "the empty path is the model itself")
    T.ok(rawequal(manager:GetModel("village"), root:GetChild("village")))
    T.eq(root:FindModel("capital/harbour"), nil)
    local missing, asked = root:GetChild("harbour")
    T.eq(missing, nil)
    T.eq(asked, "harbour")

    -- a walk down the whole tree, children by name
    local seen = {}
    local function walk(model, path)
        seen[#seen + 1] = path
        for _, child in ipairs({ "capital", "village", "market" }) do
            local found = model:GetChild(child)
            if found then
                walk(found, path .. "/" .. child)
            end
        end
    end
    walk(root, "")
    T.eq(table.concat(seen, " "), " /capital /capital/market /village /village/market")

    -- components come under their own script types
    local map = capital:GetComponent("map")
    T.eq(tolua.type(map), "CCMUIComponent")
    T.eq(tolua.type(map:GetRootNode()), "CCNode")
    local crown, path, component = root:FindModelComponent("", "crown")
    T.eq(tolua.type(crown), "CCMScriptComponent")
    T.eq(path, "")
    T.eq(component, "crown")
    T.eq(tolua.type((market:FindModelComponentByType("/capital", "CCMUIComponent"))), "CCMUIComponent")
    T.eq(tolua.type((capital:GetComponentByType("CCMUIComponent"))), "CCMUIComponent")
    T.eq(map:GetType(), "CCMUIComponent")
    T.ok(rawequal(map:GetModel(), capital))
    T.ok(rawequal(map:FindModel("market"), market))
    T.eq(tolua.type((map:GetParentComponent("crown"))), "CCMScriptComponent")
    T.eq(tolua.type((map:GetComponent("map"))), "CCMUIComponent")
    T.eq(tolua.type((map:FindModelComponent("/", "crown"))), "CCMScriptComponent")
    T.eq(tolua.type((map:FindModelComponentByType("..", "CCMScriptComponent"))), "CCMScriptComponent")
    T.eq(capital:GetComponent("none"), nil)
    manager:EndRootModel()
    T.eq(manager:GetRootModel(), nil)
end)

test("children made, added and removed; components added and removed", function()
    manager:StartRootModel("tree/kingdom")
    local root = manager:GetRootModel()
    local village = root:GetChild("village")
    local farm, path, name = village:CreateChild("farm", "farm1")
    T.eq(path, "farm")
    T.eq(name, "farm1")
    T.eq(farm:GetName(), "farm1")
    T.eq(farm:GetOwnerDocument(), "tree/farm.xml", "relative to the village's document")
    T.eq(village:CreateChild("", "x"), nil)
    T.eq(village:CreateChild("tree/none", "x"), nil)

    -- a model made by the manager moves between parents
    local loose = manager:CreateModel("tree/farm")
    T.eq(loose:SetName("barn"), "barn")
    village:AddChild(loose)
    T.ok(rawequal(village:GetChild("barn"), loose))
    root:GetChild("capital"):AddChild(loose)
    T.eq(village:GetChild("barn"), nil, "moved")
    T.eq(village:RemoveChild("farm1"), "farm1")
    T.eq(village:GetChild("farm1"), nil)
    village:RemoveAllChild()
    T.eq(village:GetChild("market"), nil)

    local ui = CCMUIComponent:create("layouts/rows/row")
    T.eq(tolua.type(ui), "CCMUIComponent")
    T.eq(ui:SetName("panel"), "panel")
    village:AddComponent(ui)
    T.ok(rawequal(village:GetComponent("panel"), ui))
    T.eq(village:RemoveComponent("panel"), "panel")
    T.eq(ui:GetModel(), nil)
    village:AddComponent(ui)
    ui:RemoveFromModel()
    T.eq(village:GetComponent("panel"), nil)
    village:RemoveAllComponent()
    local none, text = CCMScriptComponent:create("")
    T.eq(none, nil)
    T.eq(text, "")
    T.eq(CCMUIComponent:create("layouts/none"), nil)
    manager:EndRootModel()
end)

test("links written by scripts: no loops, and cleared when their model dies", function()
    local a = manager:CreateModel("tree/farm")
    local b = manager:CreateModel("tree/farm")
    b:SetParent(a)
    T.ok(rawequal(b:GetParent(), a))
    T.eq(a:GetChild("farm"), nil, "only the link: a has no such child")
    T.raises(function() a:SetParent(b) end, "argument out of range in function 'SetParent'")
    T.raises(function() a:SetParent(a) end, "argument out of range in function 'SetParent'")
    b:SetParent(nil)
    T.eq(b:GetParent(), nil)

    local component = CCMUIComponent:create("layouts/rows/row")
    component:retain()
    b:retain()
    b:SetParent(a)
    component:SetModel(a)
    T.ok(rawequal(component:GetModel(), a))
    T.drain() -- a dies; b and the component live on
    T.eq(b:GetParent(), nil, "the parent link went with the parent")
    T.eq(component:GetModel(), nil, "the model link went with the model")
    T.eq(b:GetOwnerDocument(), "tree/farm.xml")
    T.eq(b:FindModel("/"), b)
    component:release()
    b:release()

    -- a name without parent; nil is the empty name
    local c = manager:CreateModel("tree/farm")
    T.eq(c:SetName(nil), "")
    T.eq(c:GetName(), "")
end)

test("the manager's model classes and cache", function()
    local cls, path = manager:CreateModelClass("/tree/farm")
    T.eq(tolua.type(cls), "CCModelClass")
    T.eq(path, "/tree/farm", "as the script gave it")
    T.eq(manager:IsEnableCache(), true)
    local cached, asked = manager:IsCache("tree/farm")
    T.eq(cached, true)
    T.eq(asked, "tree/farm")
    T.eq(manager:ClearCache("tree/farm.xml"), "tree/farm.xml")
    T.eq((manager:IsCache("tree/farm")), false)
    manager:EnableCache(false)
    T.eq(manager:IsEnableCache(), false)
    manager:EnableCache(true)
    manager:ClearAllCache()
    T.eq(manager:CreateModel("tree/none"), nil)
end)
