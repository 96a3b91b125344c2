-- The class of the widgets layout's root layer.
local Widgets = {}

function Widgets:record(...)
    self.events = self.events or {}
    local parts = {}
    for i = 1, select("#", ...) do
        parts[i] = tostring((select(i, ...)))
    end
    self.events[#self.events + 1] = table.concat(parts, " ")
end

function Widgets:onButton(sender, event)
    self:record("button", sender == self.ok, event)
end

-- The label comes first; the extension library gives it its script type.
function Widgets:onLink(label, link)
    self:record("link", link)
end

return Widgets
