-- The class of the table layout's root: records what its table view tells.
local TableScreen = {}

function TableScreen:log(text)
    self.events = self.events or {}
    self.events[#self.events + 1] = text
end

function TableScreen:onUpdate(cell, idx)
    self.cells = self.cells or {}
    self.cells[idx] = cell
    self.made = self.made or {}
    local fresh = not self.made[cell]
    self.made[cell] = true
    self:log(string.format("update %d %s", idx, fresh and "new" or "reused"))
end

function TableScreen:onRemove(cell)
    self:log("remove " .. cell:getIdx())
end

function TableScreen:onTouch(cell)
    self:log("touch " .. cell:getIdx())
end

function TableScreen:onHighlight(cell, on)
    self:log("highlight " .. cell:getIdx() .. " " .. tostring(on))
end

function TableScreen:onScroll(view)
    self.scrolls = (self.scrolls or 0) + 1
    self.scrolledView = view
end

function TableScreen:onZoom(view)
    self:log("zoom " .. tolua.type(view))
end

return TableScreen
