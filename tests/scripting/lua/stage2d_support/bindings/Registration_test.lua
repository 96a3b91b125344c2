-- driver: Stage2d only
-- What opening the engine library registers, against the library's table.

local T = testkit

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local expected = dofile(here .. "Stage2dRegistry.lua")
local registry = debug.getregistry()

-- every type name the runtime knows (the read-only twins left out)
local function registeredTypes()
    local types = {}
    for name, mt in pairs(registry) do
        if type(name) == "string" and type(mt) == "table" and registry[mt] == name
            and not name:find("^const ") and name ~= "tolua_commonclass" then
            types[name] = true
        end
    end
    return types
end

test("the types are the classes and the type names used as bases, arguments and results", function()
    local want = {}
    for _, c in ipairs(expected.classes) do
        want[c[1]] = true
    end
    for _, name in ipairs(expected.otherTypes) do
        want[name] = true
    end
    local have = registeredTypes()
    for name in pairs(want) do
        T.ok(have[name], "type " .. name .. " is registered")
        T.ok(registry["const " .. name] ~= nil, "its read-only twin too")
    end
    for name in pairs(have) do
        T.ok(want[name], "type " .. name .. " is expected")
    end
    local count = 0
    for _ in pairs(want) do
        count = count + 1
    end
    T.eq(count, 264)
end)

test("every class has its class table, script base and collector", function()
    T.eq(#expected.classes, 253)
    for _, c in ipairs(expected.classes) do
        T.checkClass(c[1], c[2], c[3])
    end
end)

test("script bases decide the checks", function()
    local cases = {
        -- value, type checked, passes
        { "CCPointArray", "CCNode", false },
        { "CCPointArray", "CCObject", true },
        { "CCTransitionFade", "CCScene", true },
        { "CCTransitionFade", "CCTransitionScene", false },
        { "CCTransitionProgressHorizontal", "CCTransitionScene", true },
        { "CCScene", "CCLayer", false },
        { "CCMoveTo", "CCMoveBy", false },
    }
    for _, case in ipairs(cases) do
        local super = registry.tolua_super[registry[case[1]]]
        T.eq(super ~= nil and super[case[2]] == true, case[3], case[1] .. " as " .. case[2])
    end
end)

test("constants have their values and live in the global table", function()
    for _, c in ipairs(expected.constants) do
        T.eq(rawget(_G, c[1]), c[2], c[1])
    end
    for _, c in ipairs(expected.imageConstants) do
        T.eq(rawget(CCImage, c[1]), c[2], "CCImage." .. c[1])
        T.eq(rawget(_G, c[1]), nil, c[1] .. " is not global")
    end
    T.eq(#expected.glConstants, 299)
    for _, name in ipairs(expected.glConstants) do
        T.eq(type(rawget(_G, name)), "number", name)
    end
    T.eq(GL_SRC_ALPHA, 770)
    T.eq(GL_ONE_MINUS_SRC_ALPHA, 771)
    T.eq(GL_TEXTURE31, 0x84DF)
    T.eq(GL_INVALID_FRAMEBUFFER_OPERATION, 0x0506)
    T.eq(kCCTMXTileHorizontalFlag, 2147483648)
    -- and there are no others
    local known = {}
    for _, c in ipairs(expected.constants) do
        known[c[1]] = true
    end
    for _, name in ipairs(expected.glConstants) do
        known[name] = true
    end
    for name, value in pairs(_G) do
        if type(value) == "number" then
            T.ok(known[name], "global number " .. name .. " is expected")
        end
    end
end)
