-- Helpers of the networking library's script tests:
--   local N = dofile(here .. "NetTestSupport.lua")

local T = testkit
local N = {}

-- "01 FF" for the bytes 1, 255.
function N.hex(bytes)
    return (bytes:gsub(".", function(c) return string.format("%02X ", c:byte()) end):gsub(" $", ""))
end

-- The bytes of "01 FF".
function N.bytes(hex)
    return (hex:gsub("%s", ""):gsub("..", function(h) return string.char(tonumber(h, 16)) end))
end

local function le32(n)
    return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256)
end

-- A frame as the server sends it: kind 0 a push, 2 a response.
function N.frame(id, serial, kind, body)
    body = body or ""
    return le32(#body) .. le32(id) .. le32(0) .. le32(serial) .. string.char(kind, 0) .. body
end

-- Runs frames (with a little sleep between them, so the network threads get
-- on) until cond() holds; false after the time runs out (by default the
-- waits' bound, far past what a crowded machine needs).
function N.pump(cond, seconds)
    local deadline = T.clock() + (seconds or T.eventDeadline)
    repeat
        T.frame()
        if cond() then
            return true
        end
        T.sleep(1)
    until T.clock() > deadline
    return false
end

-- Runs frames for the given wall time whatever happens.
function N.pumpFor(seconds)
    local deadline = T.clock() + seconds
    repeat
        T.frame()
        T.sleep(1)
    until T.clock() > deadline
end

-- Calls fn with __G__TRACKBACK__ collecting the errors of handlers (which
-- the runner would count as failures); returns them.
function N.handlerErrors(fn)
    local seen = {}
    __G__TRACKBACK__ = function(msg)
        seen[#seen + 1] = tostring(msg)
        return msg
    end
    local ok, err = pcall(fn)
    __G__TRACKBACK__ = T.defaultTraceback
    if not ok then
        error(err, 2)
    end
    return seen
end

return N
