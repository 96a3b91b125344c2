-- Base64, zlib and MD5 on binary string objects, and HTTP requests from Lua
-- to the test server, pumped frame by frame.

local T = testkit

-- Bytes with zeros in them, as Base64 text: 00 01 00 FF 00 'a' 00.
local BINARY64 = "AAEA/wBhAA=="

test("Base64 keeps every byte of a string object, zeros included", function()
    local data, text = CCEncode:DecodeBase64(BINARY64)
    T.eq(text, BINARY64)
    T.eq(data:length(), 7, "all bytes")
    T.eq(CCEncode:EncodeBase64(data), BINARY64)
    local empty, bad = CCEncode:DecodeBase64("abcde")
    T.eq(empty:length(), 0, "not Base64: an empty string object")
    T.eq(bad, "abcde")
    T.eq(CCEncode:EncodeBase64(CCString:create("hello")), "aGVsbG8=")
    T.raises(function() CCEncode:DecodeBase64(nil) end, "error in function 'DecodeBase64'.")
    T.raises(function() CCEncode:EncodeBase64(nil) end, "error in function 'EncodeBase64'.")
    T.raises(function() CCEncode.EncodeBase64(data) end, "error in function 'EncodeBase64'.")
end)

test("zlib compresses and restores binary string objects", function()
    -- 00 01 00 FF 00 'a', two hundred times
    local long = CCEncode:DecodeBase64(string.rep("AAEA/wBh", 200))
    T.eq(long:length(), 1200)
    local packed = CCEncode:EncodeZCompress(long)
    T.ok(packed and packed:length() < 1200, "shorter")
    local unpacked = CCEncode:DecodeZCompress(packed, 1200)
    T.eq(unpacked:length(), 1200)
    T.eq(CCEncode:EncodeBase64(unpacked), CCEncode:EncodeBase64(long), "the same bytes")
    T.eq(CCEncode:DecodeZCompress(packed, 1199), nil, "too little room")
    T.eq(CCEncode:DecodeZCompress(packed, 2 ^ 32 - 1), nil, "more room than a script may ask for")
    T.eq(CCEncode:DecodeZCompress(long, 5000), nil, "not zlib data")
    T.eq(CCEncode:EncodeZCompress(CCString:create("")), nil, "does not fit")
    T.eq(CCEncode:EncodeZCompress(CCString:create("ab")), nil)
    T.raises(function() CCEncode:EncodeZCompress(nil) end, "error in function 'EncodeZCompress'.")
    T.raises(function() CCEncode:DecodeZCompress(nil, 10) end, "error in function 'DecodeZCompress'.")
end)

test("MD5 of a text: the bytes before a zero", function()
    local digest, text = CCEncode:EncodeMd5("abc")
    T.eq(digest, "900150983cd24fb0d6963f7d28e17f72")
    T.eq(text, "abc")
    local cut, before = CCEncode:EncodeMd5("abc\0def")
    T.eq(cut, digest)
    T.eq(before, "abc")
    T.eq(CCEncode:EncodeMd5(""), "d41d8cd98f00b204e9800998ecf8427e")
    T.raises(function() CCEncode:EncodeMd5(nil) end, "error in function 'EncodeMd5'.")
end)

test("requests: type, URL and tag", function()
    T.eq(CCHttpRequest.kHttpUnkown, 4)
    local request = CCHttpRequest:new_local()
    T.eq(request:getRequestType(), 4)
    request:setRequestType(-1)
    T.eq(request:getRequestType(), 4294967295)
    T.eq(request:getUrl(), "")
    request:setUrl("http://example.invalid/")
    T.eq(request:getUrl(), "http://example.invalid/")
    request:setTag("t")
    T.eq(request:getTag(), "t")
    T.raises(function() request:setUrl(nil) end, "error in function 'setUrl'.")
    T.raises(function() request:setTag(nil) end, "error in function 'setTag'.")
    local response = CCHttpResponse:new_local(request)
    T.eq(response:getHttpRequest(), request)
    T.eq(response:isSucceed(), false)
    response:setResponseCode(404.7)
    T.eq(response:getResponseCode(), 404)
    response:setErrorBuffer("gone")
    T.eq(response:getErrorBuffer(), "gone")
    local body = response:getResponseData()
    T.eq(tolua.type(body), "std::vector<char>")
    response:setResponseHeader(body)
    response:setResponseData(nil)
end)

local base = T.httpStart()

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)") or "./"
local pump = dofile(here .. "../MGLib/NetTestSupport.lua").pump

-- A Lua request of the kind to the path; its handler's arguments once it
-- answered.
local function fetch(kind, path)
    local request = LuaHttpRequest:new()
    request:setRequestType(kind)
    request:setUrl(base .. path)
    request:setTag(path)
    local answer
    request:registerScriptCallBack(function(...) answer = T.pack(...) end)
    CCHttpClient:getInstance():send(request)
    T.ok(pump(function() return answer ~= nil end), "answered")
    T.eq(answer.n, 3)
    T.eq(answer[3], request, "the request itself")
    T.eq(answer[3]:getTag(), path)
    request:delete()
    return answer[1], answer[2]
end

test("a Lua GET and POST reach the test server and bring their whole bodies back", function()
    T.ok(base, "the test server runs")
    local ok, body = fetch(CCHttpRequest.kHttpGet, "/files/big.bin?size=70000")
    T.eq(ok, true)
    T.eq(#body, 70000, "the whole body")
    T.eq(body, string.rep("big.bin\n", 8750))
    ok, body = fetch(CCHttpRequest.kHttpPost, "/echo")
    T.eq(ok, true)
    T.ok(body:find("method=POST", 1, true), body)
    ok, body = fetch(CCHttpRequest.kHttpGet, "/echo")
    T.ok(body:find("method=GET", 1, true), body)
    ok, body = fetch(CCHttpRequest.kHttpGet, "/status/404")
    T.eq(ok, false, "a failed request is no script error")
    T.eq(body, "status 404")
    ok = fetch(4, "/echo")
    T.eq(ok, false, "an unknown kind fails")
end)

test("a request dropped by the script still answers and lets go of itself", function()
    local calls = 0
    do
        local request = LuaHttpRequest:new_local()
        request:setRequestType(CCHttpRequest.kHttpGet)
        request:setUrl(base .. "/files/a")
        request:registerScriptCallBack(function() calls = calls + 1 end)
        CCHttpClient:getInstance():send(request)
    end
    collectgarbage("collect")
    T.ok(pump(function() return calls == 1 end), "answered once")
    CCHttpClient:getInstance():send(nil)
    CCHttpClient:destroyInstance()
    T.raises(function() CCHttpClient:destroyInstance() end, "ASSERT FAILED ON LUA EXECUTE: ")
    T.httpStop()
end)
