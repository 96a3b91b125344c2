-- driver: Stage2d only
-- How many names each class of the particle, progress, text field, tile map,
-- touch, set, audio, control and edit box bindings registers (functions,
-- constructors and variables; overloads share a name). Every class table
-- also holds the runtime's own events, counted on CCEvent, which registers
-- nothing.

local T = testkit

local COUNTS = {
    CCParticleSystem = 99, CCParticleSystemQuad = 11, CCParticleFire = 1, CCParticleRain = 1,
    CCParticleBatchNode = 16, CCProgressTimer = 21, CCTextFieldTTF = 10, CCTileMapAtlas = 4, CCTMXLayer = 23,
    CCTMXObjectGroup = 10, CCTMXTiledMap = 16, CCTMXLayerInfo = 2, CCTMXTilesetInfo = 1, CCTMXMapInfo = 35,
    CCTouch = 7, CCEvent = 0, CCSet = 8, SimpleAudioEngine = 22, CCScale9Sprite = 34, CCControl = 26,
    CCControlButton = 60, CCControlSlider = 26, CCControlColourPicker = 16, CCControlSwitch = 15,
    CCControlPotentiometer = 28, CCControlStepper = 29, CCEditBox = 34, CCEditBoxImpl = 0, CCEditBoxDelegate = 0,
    CCInteger = 5,
}

local function entries(class)
    local n = 0
    for key, value in pairs(class) do
        if type(value) == "function" and key ~= ".collector" then
            n = n + 1
        end
    end
    for _ in pairs(rawget(class, ".get") or {}) do
        n = n + 1
    end
    return n
end

test("each class registers the names of its bindings", function()
    local events = entries(CCEvent)
    for name, count in pairs(COUNTS) do
        T.eq(entries(_G[name]) - events, count, name)
    end
end)

test("constants of these bindings", function()
    local constants = {
        kCCParticleDurationInfinity = -1, kCCParticleModeRadius = 1, kCCPositionTypeGrouped = 2, kPositionTypeGrouped = 2,
        kCCProgressTimerTypeBar = 1, CCTMXOrientationIso = 2, TMXLayerAttribZlib = 8, TMXPropertyTile = 5,
        kCCTMXTileHorizontalFlag = 2147483648, kCCTMXTileVerticalFlag = 1073741824,
        kCCTMXTileDiagonalFlag = 536870912, kCCFlipedAll = 3758096384, kCCFlippedMask = 536870911,
        CCTOUCHCANCELLED = 3, CCControlEventValueChanged = 256, CCControlStateSelected = 8,
        CCControlButtonMarginLR = 8, CCControlButtonMarginTB = 2, kCCControlStepperPartNone = 2,
        kKeyboardReturnTypeGo = 4, kEditBoxInputModeSingleLine = 6, kEditBoxInputFlagInitialCapsAllCharacters = 4,
    }
    for name, value in pairs(constants) do
        T.eq(rawget(_G, name), value, name)
    end
end)
