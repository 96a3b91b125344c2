-- Models run from scripts: script components are Lua objects of their
-- class, with the model file's data as string fields, told of activation
-- parent first and of deactivation children first.
local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
CCFileUtils:sharedFileUtils():setSearchPaths({ here })
package.path = here .. "?.lua;" .. package.path

local manager = CCModelManager:SharedManager()

test("the root model's script components run in order", function()
    local Unit = require("models.Unit")
    Unit.calls = {}
    manager:StartRootModel("/models/world")
    T.eq(table.concat(Unit.calls, " "), "world+ hero+hero", "activation")
    local hero = manager:GetModel("hero")
    T.eq(hero:GetName(), "hero", "found by path")
    T.eq(tolua.type((hero:GetComponent("brain"))), "CCMScriptComponent", "its script component, by name")
    Unit.calls = {}
    manager:EndRootModel()
    T.eq(table.concat(Unit.calls, " "), "hero- world-", "deactivation")
    T.eq(manager:GetModel("hero"), nil, "no root")
end)

test("data props are strings on the object itself", function()
    local Unit = require("models.Unit")
    local seen = {}
    function Unit:OnActivate()
        seen[self.who] = self
    end
    manager:StartRootModel("models/world.xml")
    Unit.OnActivate = nil
    local world, hero = seen.world, seen.hero
    T.eq(tolua.type(world), "CCMScriptComponent", "type")
    T.eq(world.hp, "10", "a number stays text")
    T.eq(hero.hp, "3.50", "merged from two Data elements")
    T.eq(hero:GetName(), "brain", "its name")
    T.eq(world:GetName(), "Unit", "the default name")
    T.eq(rawget(Unit, "hp"), nil, "not on the class")
    manager:EndRootModel()
end)
