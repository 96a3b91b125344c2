-- The class of the model test's script components.
local Unit = {}

Unit.calls = {}

function Unit:OnActivate()
    Unit.calls[#Unit.calls + 1] = self.who .. "+" .. self:GetModel():GetName()
end

function Unit:OnDeactivate()
    Unit.calls[#Unit.calls + 1] = self.who .. "-"
end

return Unit
