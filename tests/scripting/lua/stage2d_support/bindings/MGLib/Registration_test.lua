-- What opening the networking library registers, against the library's
-- table (MGLibRegistry.lua).

local T = testkit
local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local expected = dofile(here .. "MGLibRegistry.lua")
local registry = debug.getregistry()

test("the type names and their read-only twins", function()
    T.eq(#expected.types, 15)
    for _, name in ipairs(expected.types) do
        T.ok(type(registry[name]) == "table" and registry[registry[name]] == name, "type " .. name)
        T.ok(registry["const " .. name] ~= nil, "its read-only twin " .. name)
    end
    -- the networking names (the shell's libraries have MG names too) are
    -- exactly the library's
    local known = {}
    for _, name in ipairs(expected.types) do
        known[name] = true
    end
    for name, mt in pairs(registry) do
        if type(name) == "string" and (name:find("^MGNet") or name:find("^MGWebFile")) and type(mt) == "table"
            and registry[mt] == name then
            T.ok(known[name], "type " .. name .. " is expected")
        end
    end
end)

test("every class has its class table, script base, collector and members", function()
    T.eq(#expected.classes, 14)
    for _, c in ipairs(expected.classes) do
        local name, base, collected, members = c[1], c[2], c[3], c[4]
        local class = rawget(_G, name)
        T.ok(type(class) == "table" and rawequal(class, registry[name]), name .. " has its class table")
        T.ok(rawequal(getmetatable(class), registry[base]), name .. " has the script base " .. base)
        T.ok(registry.tolua_super[class][base], name .. " passes checks for " .. base)
        T.eq(rawget(class, ".collector") ~= nil, collected, name .. " collector")

        local want = {}
        for _, member in ipairs(members) do
            want[member] = true
            T.eq(type(rawget(class, member)), "function", name .. "." .. member)
        end
        for key, value in pairs(class) do
            if type(value) == "function" and not key:find("^__") and key ~= ".collector" then
                T.ok(want[key], name .. "." .. key .. " is expected")
            end
        end
        for _, static in ipairs(c.static or {}) do
            T.raises(function() class[static](0) end, "argument #1 is 'number'; '" .. name .. "' expected.")
        end
        local get = rawget(class, ".get") or {}
        for variable, value in pairs(c.variables or {}) do
            T.eq(type(get[variable]), "function", name .. "." .. variable .. " is a variable")
            T.eq(class[variable], value, name .. "." .. variable)
        end
        for variable in pairs(get) do
            T.ok(c.variables and c.variables[variable], name .. "." .. variable .. " is expected")
        end
        T.eq(rawget(class, ".set"), nil, name .. " has no variables to set")
    end
end)

test("constants have their values and live in the global table", function()
    for _, c in ipairs(expected.constants) do
        T.eq(rawget(_G, c[1]), c[2], c[1])
    end
    for name, value in pairs(_G) do
        if type(value) == "number" and name:find("^EMGN") then
            local found = false
            for _, c in ipairs(expected.constants) do
                found = found or c[1] == name
            end
            T.ok(found, name .. " is expected")
        end
    end
end)

test("the engine's root class is left as the engine library made it", function()
    T.eq(type(CCObject.retain), "function")
    T.eq(type(CCObject.autorelease), "function")
    local s = T.stream()
    T.eq(s:retainCount(), 1)
    s:retain()
    T.eq(s:retainCount(), 2)
    s:release()
end)
