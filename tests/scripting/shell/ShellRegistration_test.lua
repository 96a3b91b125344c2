-- What the shell's script libraries register, against the libraries' table,
-- in a state opened as the client opens it.

local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local libraries = dofile(here .. "ShellRegistry.lua")
local registry = debug.getregistry()

local function sorted(set)
    local list = {}
    for name in pairs(set) do
        list[#list + 1] = name
    end
    table.sort(list)
    return table.concat(list, " ")
end

test("every library names its types, each with its read-only twin", function()
    for _, lib in ipairs(libraries) do
        for _, name in ipairs(lib.types) do
            T.ok(type(registry[name]) == "table" and registry[registry[name]] == name,
                lib.name .. " type " .. name .. " is registered")
            T.ok(registry["const " .. name] ~= nil, lib.name .. " type const " .. name)
        end
    end
end)

test("every class is global with its class table, script base, collector and exactly its functions", function()
    local count = 0
    for _, lib in ipairs(libraries) do
        for _, c in ipairs(lib.classes) do
            count = count + 1
            local name, base = c[1], c[2]
            local class = T.checkClass(name, base, c[3])
            if base ~= "" then
                T.eq(registry.tolua_super[class][base], true, name .. " passes as " .. base)
            end
            local want = {}
            for _, f in ipairs(c.functions) do
                T.eq(type(rawget(class, f)), "function", name .. "." .. f)
                if not f:find("^%.") then
                    want[f] = true
                end
            end
            T.eq(table.concat(T.functionNames(class), " "), sorted(want), name .. " functions")
            local getters = rawget(class, ".get") or {}
            local variables = {}
            for v in pairs(c.variables or {}) do
                variables[v] = true
            end
            T.eq(sorted(getters), sorted(variables), name .. " variables")
            local setters = rawget(class, ".set")
            T.ok(setters == nil or next(setters) == nil, name .. " has no setters")
        end
    end
    T.eq(count, 17)
end)

test("the store's codes read as their numbers", function()
    local codes
    for _, lib in ipairs(libraries) do
        for _, c in ipairs(lib.classes) do
            if c[1] == "SdkStatusCode" then
                codes = c.variables
            end
        end
    end
    local n = 0
    for name, value in pairs(codes) do
        n = n + 1
        T.eq(SdkStatusCode[name], value, name)
    end
    T.eq(n, 20)
    T.eq(SdkStatusCode.PPPayResultCodeUserOffLine, 88)
end)

test("class functions belong to their own class table only", function()
    -- found on the class, not through a subclass or an instance
    T.eq(rawget(LuaSdkCallListener, "OnCallResult"), nil)
    T.raises(function() LuaSdkMsgListener.Create(SdkMsgListener, function() end) end,
        "argument #1 is 'class SdkMsgListener'; 'LuaSdkMsgListener' expected.")
    T.raises(function() MGSystem.GetPlatform() end, "error in function 'GetPlatform'.")
    T.raises(function() AppDelegate.GetAppId(MGSystem) end,
        "argument #1 is 'class MGSystem'; 'AppDelegate' expected.")
end)
