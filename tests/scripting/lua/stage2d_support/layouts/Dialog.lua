-- The class of the screen's dialog.
local Dialog = {}

function Dialog:titleTag()
    return self.dialogTitle:getTag()
end

return Dialog
