local T = testkit

test("executeString converts the chunk's result", function()
    local cases = {
        { "return 12", 12 },
        { "return '12'", 12 },
        { "return ' 7 '", 7 },
        { "return 3.9", 3 },
        { "return -3.9", -3 },
        { "return 1e300", 2147483647 },
        { "return 0/0", 0 },
        { "return true", 1 },
        { "return false", 0 },
        { "return nil", 0 },
        { "return {}", 0 },
        { "return 'twelve'", 0 },
        { "return", 0 },
    }
    for _, case in ipairs(cases) do
        T.eq(T.engineExecuteString(case[1]), case[2], case[1])
    end
end)

test("executeGlobalFunction calls the global and converts its result", function()
    answer = function() return "42" end
    T.eq(T.engineExecuteGlobalFunction("answer"), 42, "numeric string")
    answer = function() return true end
    T.eq(T.engineExecuteGlobalFunction("answer"), 1, "true")
    answer = 5
    T.eq(T.engineExecuteGlobalFunction("answer"), 0, "not a function")
    T.eq(T.engineExecuteGlobalFunction("noSuchGlobal"), 0, "missing")
    answer = nil
end)

test("the stack is balanced after success, runtime error and compile error", function()
    local result, change = T.stackExecuteString("return 1, 2, 3")
    T.eq(result, 1, "result")
    T.eq(change, 0, "height after success")

    result, change = T.stackExecuteString("error('boom')")
    T.eq(result, 0, "result after a runtime error")
    T.eq(change, 0, "height after a runtime error")

    result, change = T.stackExecuteString("this is not lua")
    T.eq(result, 0, "result after a compile error")
    T.eq(change, 0, "height after a compile error")

    result, change = T.stackExecuteGlobalFunction("noSuchGlobal")
    T.eq(change, 0, "height after a missing global")
    T.handlerErrors = {}  -- the errors above were meant
end)

test("the traceback handler gets the message of runtime and compile errors", function()
    local seen = {}
    __G__TRACKBACK__ = function(msg)
        seen[#seen + 1] = msg
        T.eq(T.callDepth() > 0, true, "the handler runs inside the script call")
        return msg
    end
    T.engineExecuteString("error('first failure')")
    T.engineExecuteString("local x = = 1")
    failing = function() local t = nil; return t.field end
    T.engineExecuteGlobalFunction("failing")
    failing = nil
    T.eq(#seen, 3, "errors seen")
    T.ok(string.find(seen[1], "first failure", 1, true), "runtime message: " .. tostring(seen[1]))
    T.ok(string.find(seen[2], "'<name>' expected", 1, true) or string.find(seen[2], "unexpected symbol", 1, true),
        "compile message: " .. tostring(seen[2]))
    T.ok(string.find(seen[3], "attempt to index", 1, true), "nil index message: " .. tostring(seen[3]))
end)

test("a script file that fails reaches the handler and gives 1", function()
    local dir = T.tempdir()
    T.writefile(dir .. "good.lua", "return 'a', 'b'")
    T.writefile(dir .. "bad.lua", "error('file failure')")
    T.writefile(dir .. "broken.lua", "return (")
    local seen = {}
    __G__TRACKBACK__ = function(msg) seen[#seen + 1] = msg; return msg end
    local result, height = T.stackExecuteScriptFile(dir .. "good.lua")
    T.eq(result, 0, "good file")
    T.eq(height, 2, "its results stay on the stack")
    T.eq(#seen, 0, "no error for the good file")
    T.eq((T.stackExecuteScriptFile(dir .. "bad.lua")), 1, "failing file")
    T.eq((T.stackExecuteScriptFile(dir .. "broken.lua")), 1, "file that does not compile")
    T.eq((T.stackExecuteScriptFile(dir .. "missing.lua")), 1, "missing file")
    T.eq(#seen, 3, "errors seen")
    T.ok(string.find(seen[1], "file failure", 1, true), seen[1])
end)

test("print is silent unless verbose logging is on, and returns nothing", function()
    local named = setmetatable({}, { __tostring = function() return "named" end })
    local quiet = T.logged(function()
        T.eq(select("#", print("a", 1, nil, {}, print)), 0, "results of print")
        print(named)
    end)
    T.eq(#quiet, 0, "lines without verbose logging")

    T.verbose(true)
    local ok, lines = pcall(T.logged, function()
        T.eq(select("#", print("a", 1, nil, true, 2.5, named)), 0, "results of print")
        print()
        print("two\nlines")
        T.raises(function() print(setmetatable({}, { __tostring = function() return {} end })) end,
            "'tostring' must return a string to 'print'")
    end)
    T.verbose(false)
    T.ok(ok, tostring(lines))
    T.eq(#lines, 3, "one line per print")
    T.eq(lines[1], "Stage2d: a\t1\tnil\ttrue\t2.5\tnamed", "tab-joined through tostring")
    T.eq(lines[2], "Stage2d: ", "no arguments")
    T.eq(lines[3], "Stage2d: two\nlines", "as it stands")
end)

test("an engine assertion inside a script call becomes a script error and unwinds native frames", function()
    local before = T.guardsDestroyed()
    local err = T.raises(function() T.nativeAssert("node must not be null") end,
        "ASSERT FAILED ON LUA EXECUTE: node must not be null")
    T.eq(T.guardsDestroyed(), before + 1, "destructors of the native frame ran")

    local seen
    __G__TRACKBACK__ = function(msg) seen = msg; return msg end
    T.engineExecuteString("testkit.nativeAssert('inside a handler')")
    T.eq(seen and string.find(seen, "ASSERT FAILED ON LUA EXECUTE: inside a handler", 1, true) ~= nil, true,
        "the handler saw the assertion: " .. tostring(seen))
    T.eq(T.guardsDestroyed(), before + 2, "destructors ran again")
end)
