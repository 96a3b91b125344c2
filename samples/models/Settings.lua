-- The class of the settings component of models/sample.xml: the model
-- file's Data attributes are text fields of the object.
local Settings = {}

-- A setting as a number; `default` when it is missing or not a number.
function Settings:number(key, default)
    return tonumber(self[key]) or default
end

-- A setting as text; `default` when it is missing.
function Settings:text(key, default)
    local value = self[key]
    return type(value) == "string" and value or default
end

return Settings
