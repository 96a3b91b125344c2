-- The class of the widgets layout's root layer: it notes what its widgets
-- call, in order.
local Widgets = {}

local function note(self, text)
    self.events = self.events or {}
    self.events[#self.events + 1] = text
end

function Widgets:onButton(sender, event)
    note(self, "button " .. tostring(sender == self.ok) .. " " .. event)
end

-- The label comes first; the extension library gives it its script type.
function Widgets:onLink(label, link)
    note(self, "link " .. link)
end

return Widgets
