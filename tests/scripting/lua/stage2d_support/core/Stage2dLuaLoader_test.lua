local T = testkit

local fileUtils = CCFileUtils:sharedFileUtils()

-- A folder on the file lookup's search paths (and on nothing else).
local function searchFolder()
    local dir = T.tempdir()
    fileUtils:setSearchPaths({ dir })
    return dir
end

local function forget(...)
    for _, name in ipairs({ ... }) do
        package.loaded[name] = nil
    end
end

test("require finds modules through the file lookup by dotted, slashed and suffixed names", function()
    local dir = searchFolder()
    T.writefile(dir .. "ui/main.lua", "loads = (loads or 0) + 1; return { name = ... }")
    T.writefile(dir .. "a/b/c.lua", "return 'abc'")
    T.writefile(dir .. "config.lua", "return 'config'")
    for _, name in ipairs({ "ui.main", "ui/main.lua", "ui.main.lua" }) do
        local module = require(name)
        T.eq(type(module), "table", name)
        T.eq(module.name, name, "the chunk gets the module name")
    end
    T.eq(loads, 3, "each name read ui/main.lua")
    T.eq(require("a.b.c"), "abc", "a.b.c")
    T.eq(require("config.luax"), "config", "a name is cut at .lua even when it is not at the end")
    forget("ui.main", "ui/main.lua", "ui.main.lua", "a.b.c", "config.luax")
    loads = nil
end)

test("a module that does not compile gives the loader's error text", function()
    local dir = searchFolder()
    T.writefile(dir .. "ui/main.lua", "return {")
    local err = T.raises(function() require("ui.main") end, "error loading module ui.main from file ui/main.lua :\n\t")
    T.ok(string.find(err, "ui/main.lua\"]:1: unexpected symbol", 1, true), "the compiler's message follows: " .. err)
    forget("ui.main")
end)

test("a missing module falls through to Lua's own searchers, and only one found nowhere is named", function()
    searchFolder()
    local other = T.tempdir()
    T.writefile(other .. "onlyonpath.lua", "return 'from package.path'")
    local oldPath, oldCpath = package.path, package.cpath
    package.path = other .. "?.lua"
    local lines = T.logged(function()
        T.eq(require("onlyonpath"), "from package.path", "found by the next searcher")
    end)
    T.eq(table.concat(lines, "\n"), "", "nothing said of a module that loads")
    package.cpath = other .. "?.so"
    local err
    lines = T.logged(function()
        err = T.raises(function() require("nowhere.at.all") end, "module 'nowhere.at.all' not found")
    end)
    package.path, package.cpath = oldPath, oldCpath
    forget("onlyonpath")
    T.eq(table.concat(lines, "\n"), "", "the error says it")
    -- one line a searcher
    T.eq((err:gsub("^.-module", "module")), table.concat({
        "module 'nowhere.at.all' not found:",
        "\tno field package.preload['nowhere.at.all']",
        "\tcan not get file data of nowhere/at/all.lua",
        "\tno file '" .. other .. "nowhere/at/all.lua'",
        "\tno file '" .. other .. "nowhere/at/all.so'",
        "\tno file '" .. other .. "nowhere.so'",
    }, "\n"))
end)

test("the searcher is entry 2 of package.loaders", function()
    T.eq(#package.loaders, 5, "the standard four and this one")
    local dir = searchFolder()
    T.writefile(dir .. "probe.lua", "return 'probe'")
    T.eq(type(package.loaders[2]("probe")), "function", "entry 2 finds files through the file lookup")
    T.eq(package.loaders[2]("not.there"), "\n\tcan not get file data of not/there.lua",
        "and require's note for a missing file")
end)
