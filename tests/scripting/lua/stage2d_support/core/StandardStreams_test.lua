local T = testkit

-- A driver started with standard input, output and error closed (as a
-- launcher may start a program) has them on /dev/null before it opens
-- anything, so no file or socket of its own takes those numbers.
test("closed standard streams are opened on the null device", function()
    local folder = T.tempdir()
    local writable = CCFileUtils:sharedFileUtils():getWritablePath()
    local seen = writable .. "descriptors.txt"
    os.remove(seen)
    T.ok(T.writefile(folder .. "probe.lua", string.format([[
test("probe", function()
    local probe = io.popen("readlink /proc/$PPID/fd/0 /proc/$PPID/fd/1 /proc/$PPID/fd/2")
    local out = io.open(%q, "w")
    out:write(probe:read("*a"))
    out:close()
    probe:close()
end)
]], seen)), "probe written")
    T.eq(T.spawn(folder .. "probe.lua", true), 0, "the probe's exit")
    local file = io.open(seen)
    T.ok(file, "the probe wrote what it saw")
    T.eq(file:read("*a"), "/dev/null\n/dev/null\n/dev/null\n", "descriptors 0 to 2")
    file:close()
end)
