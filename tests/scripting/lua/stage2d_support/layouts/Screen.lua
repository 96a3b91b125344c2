-- The class of the screen layout's root layer.
local Screen = {}

Screen.kind = "screen"

function Screen:record(...)
    self.events = self.events or {}
    local parts = {}
    for i = 1, select("#", ...) do
        parts[i] = tostring((select(i, ...)))
    end
    self.events[#self.events + 1] = table.concat(parts, " ")
end

function Screen:onEvent(name)
    self:record("node", name)
end

function Screen:onTouch(event, x, y)
    self:record("touch", event)
    return true
end

function Screen:onKey(key)
    self:record("key", key)
end

function Screen:onOk(tag, item)
    self:record("tap", tag, tolua.type(item))
    return 7
end

function Screen:onCancel(tag)
    error("cancel failed")
end

Screen.notAFunction = 3

return Screen
