-- Message streams as scripts see them: the typed operations, the buffer and
-- cursor, and the generic functions that read and write by type code.

local T = testkit
local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local N = dofile(here .. "NetTestSupport.lua")
local hex, bytes = N.hex, N.bytes

local function written(fn)
    local s = T.stream()
    fn(s)
    return hex(T.streamBytes(s))
end

test("typed writes convert numbers as native parameters do", function()
    local cases = {
        -- method, value, bytes written
        { "WriteInt", -2, "FE FF FF FF" },
        { "WriteInt", 3000000000, "FF FF FF 7F" },
        { "WriteInt", -3.9, "FD FF FF FF" },
        { "WriteUInt", 3000000000, "00 5E D0 B2" },
        { "WriteUInt", -5, "00 00 00 00" },
        { "WriteUInt", 1e20, "FF FF FF FF" },
        { "WriteShort", 70000, "70 11" },
        { "WriteUShort", 65535, "FF FF" },
        { "WriteUShort", -1, "FF FF" },
        { "WriteChar", -1, "FF" },
        { "WriteChar", 200, "C8" },
        { "WriteUChar", 256, "00" },
        { "WriteUChar", -1, "FF" },
        { "WriteUChar", 0 / 0, "00" },
        { "WriteInt64", -2, "FE FF FF FF FF FF FF FF" },
        { "WriteInt64", 2 ^ 40 + 1, "01 00 00 00 00 01 00 00" },
        { "WriteFloat", 1.5, "00 00 C0 3F" },
        { "WriteDouble", -2, "00 00 00 00 00 00 00 C0" },
        { "WriteInt", "12", "0C 00 00 00" },
    }
    for _, c in ipairs(cases) do
        T.eq(written(function(s) s[c[1]](s, c[2]) end), c[3], c[1] .. "(" .. tostring(c[2]) .. ")")
    end
end)

test("typed reads give signed and unsigned values", function()
    local s = T.stream(bytes("FE FF FF FF"))
    T.eq(s:ReadInt(), -2)
    s:SetPos(0)
    T.eq(s:ReadUInt(), 4294967294)
    s:SetPos(0)
    T.eq(s:ReadShort(), -2)
    T.eq(s:ReadUShort(), 65535)
    s:SetPos(0)
    T.eq(s:ReadChar(), -2)
    T.eq(s:ReadUChar(), 255)
    T.eq(s:GetPos(), 2)
    -- past the end: zeros, and the cursor at the end
    T.eq(s:ReadInt(), 0)
    T.eq(s:GetPos(), 4)
    T.eq(s:ReadChar(), 0)

    s = T.stream()
    s:WriteInt64(-(2 ^ 53))
    s:WriteFloat(0.1)
    s:WriteDouble(0.1)
    s:WriteUInt(4294967295)
    s:SetPos(0)
    T.eq(s:ReadInt64(), -(2 ^ 53))
    T.near(s:ReadFloat(), 0.1, 1e-7)
    T.ok(s:GetPos() == 12, "a float is four bytes")
    T.eq(s:ReadDouble(), 0.1)
    T.eq(s:ReadUInt(), 4294967295)
end)

test("buffer, cursor and strings", function()
    local s = T.stream(bytes("01 00 02"))
    T.eq(s:GetBuffer(), "\1", "the buffer as a script string ends at its first zero byte")
    T.eq(s:GetLength(), 3)
    T.eq(s:GetLeftLength(), 3)
    s:SetPos(-1)
    T.eq(s:GetPos(), 0)
    s:SetPos(99)
    T.eq(s:GetPos(), 3)
    T.eq(s:GetLeftLength(), 0)

    T.eq(s:SetBuffer("hello"), "hello", "SetBuffer gives the text back")
    T.eq(s:GetPos(), 0)
    T.eq(s:ReadString(), "hello")
    T.eq(s:ReadString(), "")
    T.eq(s:SetBuffer("a\0b"), "a", "the echo is the text as it arrived")
    T.eq(s:GetLength(), 1, "the text up to its first zero byte")

    s = T.stream()
    T.eq(s:WriteString("x\0y"), "x")
    T.eq(s:WriteString(12), "12")
    T.eq(hex(T.streamBytes(s)), "78 00 31 32 00")
    s:SetPos(0)
    T.eq(s:ReadString(), "x")
    T.eq(s:ReadString(), "12")

    -- a nested block: no length, the other stream whole
    local inner = T.stream("abcdef")
    inner:SetPos(4)
    s = T.stream()
    s:WriteStream(inner)
    s:WriteStream(nil)
    T.eq(T.streamBytes(s), "abcdef")
    s:SetPos(2)
    local part = s:ReadStream(3)
    T.eq(tolua.type(part), "MGNetStream")
    T.eq(T.streamBytes(part), "cde")
    T.eq(s:GetPos(), 5)
    T.eq(T.streamBytes(s:ReadStream(100)), "f")
    T.eq(s:ReadStream(-1):GetLength(), 0)
end)

test("SizeOf is a class function", function()
    local sizes = { 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 4, 8 }
    for code = 0, 11 do
        T.eq(MGNetStream:SizeOf(code), sizes[code + 1], "code " .. code)
    end
    T.eq(MGNetStream:SizeOf(12), 0)
    T.eq(MGNetStream:SizeOf(-1), MGNetStream:SizeOf(0), "a negative code arrives as 0")
    T.raises(function() MGNetStream.SizeOf(5) end, "argument #1 is 'number'; 'MGNetStream' expected.")
    T.eq(EMGNDT_BOOL, 0)
    T.eq(EMGNDT_DOUBLE, 11)
end)

-- Values of every type code that survive a write and a read unchanged.
local roundTrips = {
    { EMGNDT_BOOL, { true, false } },
    { EMGNDT_CHAR, { -128, 0, 127 } },
    { EMGNDT_UCHAR, { 0, 200, 255 } },
    { EMGNDT_SHORT, { -32768, 32767 } },
    { EMGNDT_USHORT, { 0, 65535 } },
    { EMGNDT_INT, { -2147483648, 2147483647 } },
    { EMGNDT_UINT, { 0, 2147483648, 3000000000, 4294967295 } },
    { EMGNDT_INT64, { -(2 ^ 53), 2 ^ 53 } },
    { EMGNDT_UINT64, { 0, 2 ^ 53, 2 ^ 63, 2 ^ 64 - 2 ^ 11 } },
    { EMGNDT_STRING, { "", "abc", "\228\184\173" } },
    { EMGNDT_FLOAT, { 0.5, -1.25, 2 ^ 100 } },
    { EMGNDT_DOUBLE, { 0.1, -1e300 } },
}

test("every type code round-trips through Write and Read", function()
    for _, case in ipairs(roundTrips) do
        local code, values = case[1], case[2]
        local s = T.stream()
        local args, codes = {}, {}
        for _, v in ipairs(values) do
            args[#args + 1] = code
            args[#args + 1] = v
            codes[#codes + 1] = code
        end
        s:Write(unpack(args))
        T.eq(s:GetLength(), code == EMGNDT_STRING and #table.concat(values) + #values or
            #values * MGNetStream:SizeOf(code), "bytes of code " .. code)
        s:SetPos(0)
        local read = T.pack(s:Read(unpack(codes)))
        T.eq(read.n, #values)
        for i, v in ipairs(values) do
            T.eq(read[i], v, "code " .. code .. " value " .. i)
        end
    end
end)

test("every type code round-trips through WriteType and ReadType, WriteArray and ReadArray", function()
    for _, case in ipairs(roundTrips) do
        local code, values = case[1], case[2]
        local s = T.stream()
        s:WriteType(code, unpack(values))
        s:WriteArray(code, values)
        s:SetPos(0)
        local read = T.pack(s:ReadType(code, #values))
        local array = s:ReadArray(code, #values)
        T.eq(read.n, #values)
        T.eq(#array, #values)
        for i, v in ipairs(values) do
            T.eq(read[i], v, "ReadType code " .. code .. " value " .. i)
            T.eq(array[i], v, "ReadArray code " .. code .. " value " .. i)
        end
        T.eq(s:GetLeftLength(), 0)
    end
end)

test("generic reads: mixed codes, unknown codes, counts past the data", function()
    local s = T.stream(bytes("07 00 00 00 61 62 63 00"))
    local n, text = s:Read(EMGNDT_INT, EMGNDT_STRING)
    T.eq(n, 7)
    T.eq(text, "abc")

    s = T.stream(bytes("FF FF FF FF"))
    T.eq(s:Read(EMGNDT_UINT), 4294967295)
    s:SetPos(0)
    T.eq(s:ReadType(EMGNDT_UINT, 1), 4294967295, "unsigned in ReadType too")
    s:SetPos(0)
    T.eq(s:ReadArray(EMGNDT_UINT, 1)[1], 4294967295, "and in ReadArray")
    s:SetPos(0)
    T.eq(s:ReadType(EMGNDT_INT, 1), -1)
    s:SetPos(0)
    T.eq(s:Read(EMGNDT_UINT64), 0, "too short for eight bytes: 0")

    s = T.stream("xyz")
    local r = T.pack(s:Read(42, 7.9, EMGNDT_CHAR, -1))
    T.eq(r.n, 4)
    T.eq(r[1], nil, "code 42 reads nothing")
    T.eq(r[2], 0, "7.9 is code 7: an int64 past the end")
    T.eq(s:GetPos(), 3)
    T.eq(r[3], 0)
    T.eq(r[4], nil)
    T.eq(T.pack(s:Read()).n, 0)

    s = T.stream("abc")
    r = T.pack(s:ReadType(EMGNDT_CHAR, 100))
    T.eq(r.n, 100)
    T.eq(r[1], 97)
    T.eq(r[3], 99)
    for i = 4, 100 do
        T.eq(r[i], 0, "zero " .. i)
    end
    T.eq(T.pack(s:ReadType(EMGNDT_CHAR, 0)).n, 0)
    T.eq(T.pack(s:ReadType(EMGNDT_CHAR, -5)).n, 0)
    T.eq(next(s:ReadArray(EMGNDT_CHAR, -5)), nil)
    local holes = s:ReadArray(99, 3)
    T.eq(next(holes), nil, "an unknown code leaves every index empty")

    -- many values at once grow the script stack
    s = T.stream(string.rep("\1", 300))
    local codes = {}
    for i = 1, 300 do
        codes[i] = EMGNDT_UCHAR
    end
    r = T.pack(s:Read(unpack(codes)))
    T.eq(r.n, 300)
    T.eq(r[300], 1)
    s:SetPos(0)
    r = T.pack(s:ReadType(EMGNDT_BOOL, 300))
    T.eq(r.n, 300)
    T.eq(r[300], true)
end)

test("a count far past the data is refused rather than filled", function()
    local s = T.stream("ab")
    T.raises(function() s:ReadArray(EMGNDT_INT, 2 ^ 31 - 1) end, "argument out of range in function 'ReadArray'")
    T.raises(function() s:ReadType(EMGNDT_INT, 2 ^ 40) end, "argument out of range in function 'ReadType'")
    T.raises(function() s:ReadType(EMGNDT_INT, 1000000) end, "stack overflow")
    T.eq(#s:ReadArray(EMGNDT_CHAR, 100000), 100000, "up to a mebibyte of zeros is fine")
end)

test("generic writes: codes, values and their conversions", function()
    local cases = {
        -- arguments of Write, bytes
        { { EMGNDT_UINT, 3000000000 }, "00 5E D0 B2" },
        { { EMGNDT_UINT, 1e10 }, "FF FF FF FF" },
        { { EMGNDT_UINT, -1 }, "FF FF FF FF" },
        { { EMGNDT_UINT, -3e9 }, "00 00 00 80" },
        { { EMGNDT_INT, 3000000000 }, "FF FF FF 7F" },
        { { EMGNDT_INT, -1.9 }, "FF FF FF FF" },
        { { EMGNDT_UCHAR, 300 }, "2C" },
        { { EMGNDT_CHAR, "12" }, "0C" },
        { { EMGNDT_USHORT, -1 }, "FF FF" },
        { { EMGNDT_UINT64, 2 ^ 63 }, "00 00 00 00 00 00 00 80" },
        { { EMGNDT_UINT64, 2 ^ 70 }, "FF FF FF FF FF FF FF FF" },
        { { EMGNDT_UINT64, -1 }, "FF FF FF FF FF FF FF FF" },
        { { EMGNDT_INT64, 2 ^ 70 }, "FF FF FF FF FF FF FF 7F" },
        { { EMGNDT_STRING, 12 }, "31 32 00" },
        { { EMGNDT_STRING, "a\0b" }, "61 00" },
        { { EMGNDT_FLOAT, 1e39 }, "00 00 80 7F" },
        { { EMGNDT_BOOL, true, EMGNDT_BOOL, false }, "01 00" },
        { { 5.7, 1 }, "01 00 00 00" },
    }
    for i, c in ipairs(cases) do
        T.eq(written(function(s) s:Write(unpack(c[1])) end), c[2], "case " .. i)
    end
    T.eq(written(function(s) s:WriteType(EMGNDT_SHORT, 1, -1, 70000) end), "01 00 FF FF 70 11")
    T.eq(written(function(s) s:WriteArray(EMGNDT_SHORT, { 1, 2, 3 }) end), "01 00 02 00 03 00")
    T.eq(written(function(s) s:WriteType(99) end), "", "a bad code without values writes nothing")
    T.eq(written(function(s) s:WriteArray(99, {}) end), "")

    local s = T.stream()
    s:WriteArray(EMGNDT_SHORT, { 1, 2, 3 })
    s:SetPos(0)
    local a = s:ReadArray(EMGNDT_SHORT, 3)
    T.eq(#a, 3)
    T.eq(a[1] + a[2] + a[3], 6)
end)

test("generic functions report bad arguments", function()
    local w = "tolua_MGLib_MGNetStream_Write00"
    local cases = {
        { function(s) s:Write(EMGNDT_INT, 1, EMGNDT_SHORT) end, "miss data value in function '" .. w .. "'", "01 00 00 00" },
        { function(s) s:Write(EMGNDT_BOOL, 1) end, "invalid data value type in function '" .. w .. "'", "" },
        { function(s) s:Write(EMGNDT_BOOL, nil) end, "invalid data value type in function '" .. w .. "'", "" },
        { function(s) s:Write(EMGNDT_INT, "x") end, "invalid data value type in function '" .. w .. "'", "" },
        { function(s) s:Write(EMGNDT_STRING, {}) end, "invalid data value type in function '" .. w .. "'", "" },
        { function(s) s:Write(12, 1) end, "invalid data type in function '" .. w .. "'", "" },
        { function(s) s:Write(-1, 1) end, "invalid data type in function '" .. w .. "'", "" },
        { function(s) s:Write("x", 1) end, "invalid data type in function '" .. w .. "'", "" },
        { function(s) s:WriteType(12, 1) end, "invalid data type in function 'tolua_MGLib_MGNetStream_WriteType00'", "" },
        { function(s) s:WriteType(EMGNDT_CHAR, 1, true) end,
            "invalid data value type in function 'tolua_MGLib_MGNetStream_WriteType00'", "01" },
        { function(s) s:WriteType("x") end, "error in function 'WriteType'.", "" },
        { function(s) s:WriteArray(12, { 1 }) end, "invalid data type in function 'tolua_MGLib_MGNetStream_WriteArray00'", "" },
        { function(s) s:WriteArray(EMGNDT_INT, { 1, "x" }) end,
            "invalid data value type in function 'tolua_MGLib_MGNetStream_WriteArray00'", "01 00 00 00" },
        { function(s) s:WriteArray(EMGNDT_INT, 1) end, "argument #3 is 'number'; 'table' expected.", "" },
        { function(s) s:Read(EMGNDT_CHAR, "x") end, "invalid data type in function 'MGNetStream_Read'", "" },
        { function(s) s:ReadType(EMGNDT_CHAR) end, "error in function 'ReadType'.", "" },
        { function(s) s:ReadArray(EMGNDT_CHAR, nil) end, "error in function 'ReadArray'.", "" },
    }
    for i, c in ipairs(cases) do
        local s = T.stream()
        T.raises(function() c[1](s) end, c[2])
        T.eq(hex(T.streamBytes(s)), c[3], "what case " .. i .. " wrote before failing")
    end

    -- the stream itself
    local argsOf = { Read = { 0 }, Write = { 0, true }, ReadType = { 0, 1 }, WriteType = { 0, 1 },
        ReadArray = { 0, 1 }, WriteArray = { 0, {} } }
    local dead = T.stream()
    T.drain()
    for name, args in pairs(argsOf) do
        T.raises(function() MGNetStream[name](CCNode:create(), unpack(args)) end,
            "error in function '" .. name .. "'.\n     argument #1 is 'CCNode'; 'MGNetStream' expected.")
        T.raises(function() MGNetStream[name](nil, unpack(args)) end, "invalid 'self' in function 'MGNetStream_" .. name .. "'")
        T.raises(function() MGNetStream[name](dead, unpack(args)) end, "invalid 'self' in function 'MGNetStream_" .. name .. "'")
    end
    T.raises(function() dead:ReadInt() end, "invalid 'self' in function 'ReadInt'")
end)
