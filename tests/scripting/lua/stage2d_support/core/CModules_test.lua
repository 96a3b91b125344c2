local T = testkit

-- A Lua C module built against no Lua library (as Lua's modules are) loads
-- with `require` and works on this state: it finds the Lua API in the
-- program, and no second Lua is loaded for it.
test("a Lua C module loads and runs on the program's Lua", function()
    local path = os.getenv("STAGE2D_TEST_CMODULE")
    T.ok(path, "the module's path is given")
    local saved = package.cpath
    package.cpath = path:match("^(.*/)") .. "?.so;" .. saved
    local ok, module = pcall(require, "stage2d_test_cmodule")
    package.cpath = saved
    T.ok(ok, "require: " .. tostring(module))
    T.eq(module, stage2d_test_cmodule, "the module's table")
    local total, count = module.sum(1, 2, 3.5)
    T.eq(total, 6.5, "sum")
    T.eq(count, 3, "arguments seen")
    local list, joined = module["repeat"]("ab", 3)
    T.eq(#list, 3, "copies")
    T.eq(list[3], "ab", "a copy")
    T.eq(joined, "ababab", "joined")
    T.raises(function() module.sum(1, "x") end, "bad argument #2 to 'sum'")
    -- an error it raises unwinds to the caller's pcall like any other
    local raised, message = pcall(module["repeat"], "x", -1)
    T.ok(not raised and message:find("0 to 1000", 1, true), tostring(message))

    local maps = io.open("/proc/self/maps"):read("*a")
    T.ok(not maps:find("liblua", 1, true), "no Lua library is loaded beside the program's")
end)
