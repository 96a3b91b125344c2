-- The names the scheduler, action, spline, ease, grid, action-manager,
-- streak, animation, atlas, camera, label, menu and parallax bindings
-- register, class by class: all there, and no others.

local T = testkit

local function words(text)
    local list = {}
    for word in text:gmatch("%S+") do
        list[#list + 1] = word
    end
    return list
end

local EASE = "copyWithZone reverse create"
local AMPLITUDE = "getAmplitude setAmplitude getAmplitudeRate setAmplitudeRate"

local members = {
    CCTimer = "getInterval setInterval update timerWithScriptHandler",
    CCScheduler = "getTimeScale setTimeScale scheduleScriptFunc unscheduleScriptEntry",
    CCAction = "isDone getTarget getOriginalTarget getTag setTag",
    CCFiniteTimeAction = "getDuration setDuration reverse",
    CCActionInterval = "getElapsed isDone setAmplitudeRate getAmplitudeRate reverse create",
    CCSpeed = "getSpeed setSpeed reverse isDone create",
    CCFollow = "isBoundarySet setBoudarySet isDone create",
    CCSequence = "reverse createWithTwoActions create",
    CCRepeat = "isDone reverse create",
    CCRepeatForever = "isDone reverse create",
    CCSpawn = "reverse createWithTwoActions create",
    CCRotateTo = "create",
    CCRotateBy = "reverse create",
    CCMoveTo = "create",
    CCMoveBy = "reverse create",
    CCSkewTo = "create",
    CCSkewBy = "reverse create",
    CCJumpBy = "reverse create",
    CCJumpTo = "create",
    ccBezierConfig = "new new_local .call",
    CCBezierBy = "reverse create",
    CCBezierTo = "create",
    CCScaleTo = "create",
    CCScaleBy = "reverse create",
    CCBlink = "reverse create",
    CCFadeIn = "reverse create",
    CCFadeOut = "reverse create",
    CCFadeTo = "create",
    CCTintTo = "create",
    CCTintBy = "reverse create",
    CCDelayTime = "reverse create",
    CCReverseTime = "reverse create",
    CCAnimate = "reverse getAnimation setAnimation create",
    CCTargetedAction = "getForcedTarget setForcedTarget create",
    CCActionInstant = "reverse isDone",
    CCShow = "reverse create",
    CCHide = "reverse create",
    CCToggleVisibility = "create",
    CCFlipX = "reverse create",
    CCFlipY = "reverse create",
    CCPlace = "create",
    CCCallFunc = "create",
    CCCallFuncN = "create",
    CCActionCamera = "startWithTarget reverse",
    CCOrbitCamera = "copyWithZone sphericalRadius create",
    CCPointArray = [[initWithCapacity addControlPoint insertControlPoint replaceControlPoint getControlPointAtIndex
        removeControlPointAtIndex count reverse reverseInline copyWithZone getControlPoints setControlPoints create]],
    CCCardinalSplineTo = "copyWithZone reverse getPoints setPoints create",
    CCCardinalSplineBy = "reverse create",
    CCCatmullRomTo = "create",
    CCCatmullRomBy = "create",
    CCActionEase = EASE,
    CCEaseRateAction = EASE,
    CCEaseIn = EASE,
    CCEaseOut = EASE,
    CCEaseInOut = EASE,
    CCEaseExponentialIn = EASE,
    CCEaseExponentialOut = EASE,
    CCEaseExponentialInOut = EASE,
    CCEaseSineIn = EASE,
    CCEaseSineOut = EASE,
    CCEaseSineInOut = EASE,
    CCEaseElastic = EASE .. " getPeriod setPeriod",
    CCEaseElasticIn = EASE,
    CCEaseElasticOut = EASE,
    CCEaseElasticInOut = EASE,
    CCEaseBounce = EASE,
    CCEaseBounceIn = EASE,
    CCEaseBounceOut = EASE,
    CCEaseBounceInOut = EASE,
    CCEaseBackIn = EASE,
    CCEaseBackOut = EASE,
    CCEaseBackInOut = EASE,
    CCGridAction = "copyWithZone reverse getGrid create",
    CCAccelDeccelAmplitude = "reverse getRate setRate create",
    CCGrid3DAction = "getGrid vertex originalVertex setVertex",
    CCTiledGrid3DAction = "tile originalTile setTile getGrid",
    CCAccelAmplitude = "reverse getRate setRate create",
    CCDeccelAmplitude = "reverse getRate setRate create",
    CCStopGrid = "create",
    CCReuseGrid = "create",
    CCWaves3D = "copyWithZone create " .. AMPLITUDE,
    CCFlipX3D = "copyWithZone create",
    CCFlipY3D = "copyWithZone create",
    CCLens3D = "copyWithZone getLensEffect setLensEffect getPosition setPosition create",
    CCRipple3D = "copyWithZone getPosition setPosition create " .. AMPLITUDE,
    CCShaky3D = "copyWithZone create",
    CCLiquid = "copyWithZone create " .. AMPLITUDE,
    CCWaves = "copyWithZone create " .. AMPLITUDE,
    CCTwirl = "copyWithZone getPosition setPosition create " .. AMPLITUDE,
    CCPageTurn3D = "create",
    CCProgressTo = "copyWithZone create",
    CCProgressFromTo = "copyWithZone create",
    CCShakyTiles3D = "create",
    CCShatteredTiles3D = "create",
    CCShuffleTiles = "shuffle getDelta placeTile create",
    CCFadeOutTRTiles = "turnOnTile turnOffTile transformTile create",
    CCFadeOutBLTiles = "create",
    CCFadeOutUpTiles = "transformTile create",
    CCFadeOutDownTiles = "create",
    CCTurnOffTiles = "shuffle turnOnTile turnOffTile create",
    CCWavesTiles3D = "create " .. AMPLITUDE,
    CCJumpTiles3D = "create " .. AMPLITUDE,
    CCSplitRows = "create",
    CCSplitCols = "create",
    CCActionManager = [[addAction removeAllActions removeAllActionsFromTarget removeAction removeActionByTag
        getActionByTag numberOfRunningActionsInTarget pauseTarget resumeTarget pauseAllRunningActions resumeTargets]],
    CCMotionStreak = [[create tintWithColor reset setPosition getTexture setTexture setBlendFunc getBlendFunc
        setBlendEquation getBlendEquation setColor getColor getOpacity setOpacity setOpacityModifyRGB
        isOpacityModifyRGB isFastMode setFastMode isStartingPositionInitialized setStartingPositionInitialized]],
    CCAnimationFrame = [[new new_local .call delete copyWithZone initWithSpriteFrame getSpriteFrame setSpriteFrame
        getDelayUnits setDelayUnits getUserInfo setUserInfo]],
    CCAnimation = [[create createWithSpriteFrames addSpriteFrame addSpriteFrameWithFileName
        addSpriteFrameWithTexture getTotalDelayUnits getDelayPerUnit setDelayPerUnit getDuration copy getFrames
        setFrames getRestoreOriginalFrame setRestoreOriginalFrame getLoops setLoops]],
    CCAnimationCache = [[addAnimation removeAnimationByName animationByName sharedAnimationCache
        purgeSharedAnimationCache addAnimationsWithDictionary addAnimationsWithFile]],
    CCAtlasNode = [[getTextureAtlas setTextureAtlas getTexture setTexture getColor setColor getQuadsToDraw
        setQuadsToDraw getOpacity setOpacity updateAtlasValues isOpacityModifyRGB setOpacityModifyRGB
        setBlendEquation getBlendEquation create]],
    CCCamera = [[new new_local .call init description setDirty isDirty restore locate setEyeXYZ setCenterXYZ
        setUpXYZ getEyeXYZ getCenterXYZ getUpXYZ getZEye]],
    CCLabelAtlas = "updateAtlasValues setString getString getTexture setTexture create",
    CCLabelBMFont = [[new new_local .call delete init setString setCString getString setAnchorPoint setAlignment
        setWidth setLineBreakWithoutSpace setScale setScaleX setScaleY setFntFile getFntFile setColor getColor
        getOpacity setOpacity isOpacityModifyRGB setOpacityModifyRGB purgeCachedData create]],
    CCLabelTTF = [[new new_local .call delete init setString getString getHorizontalAlignment
        setHorizontalAlignment getVerticalAlignment setVerticalAlignment setDefaultFontName getDefaultFontName
        getDimensions setDimensions getFontSize setFontSize getFontName setFontName create]],
    CCMenu = [[alignItemsVertically alignItemsVerticallyWithPadding alignItemsHorizontally
        alignItemsHorizontallyWithPadding alignItemsInColumnsWithArray alignItemsInRowsWithArray setHandlerPriority
        addChild setOpacity getOpacity setColor getColor setOpacityModifyRGB isOpacityModifyRGB isEnabled setEnabled
        create createWithItem createWithArray]],
    -- create: the script host's own tests make plain items
    CCMenuItem = [[rect activate selected unselected setEnabled isEnabled isSelected registerScriptTapHandler
        unregisterScriptTapHandler create]],
    CCMenuItemLabel = [[setString setOpacity getOpacity setColor getColor setDisabledColor getDisabledColor
        setLabel getLabel activate selected unselected setEnabled setOpacityModifyRGB isOpacityModifyRGB create]],
    CCMenuItemAtlasFont = "create",
    CCMenuItemFont = [[setFontSize fontSize setFontName fontName setFontSizeObj fontSizeObj setFontNameObj
        fontNameObj create]],
    CCMenuItemSprite = [[setColor getColor setOpacity getOpacity setNormalImage getNormalImage setSelectedImage
        getSelectedImage setDisabledImage getDisabledImage selected unselected setEnabled setOpacityModifyRGB
        isOpacityModifyRGB create]],
    CCMenuItemImage = [[setColor getColor setOpacity getOpacity setNormalSpriteFrame setSelectedSpriteFrame
        setDisabledSpriteFrame create]],
    CCMenuItemToggle = [[setColor getColor setOpacity getOpacity setSelectedIndex getSelectedIndex setSubItems
        getSubItems addSubItem selectedItem activate selected unselected setEnabled setOpacityModifyRGB
        isOpacityModifyRGB create]],
    CCParallaxNode = "addChild removeChild removeAllChildrenWithCleanup visit create",
}

-- the registered names of a class table, tolua++'s own entries left out
local function registered(class)
    local names = {}
    for name, value in pairs(class) do
        if type(name) == "string" and type(value) == "function" and not name:find("^__") and name ~= ".collector" then
            names[name] = true
        end
    end
    return names
end

test("each class registers exactly its names", function()
    local classes = 0
    for className, text in pairs(members) do
        classes = classes + 1
        local class = rawget(_G, className)
        T.ok(type(class) == "table", className .. " has a class table")
        local have = registered(class)
        for _, name in ipairs(words(text)) do
            T.ok(have[name], className .. "." .. name .. " is registered")
            have[name] = nil
        end
        local extra = next(have)
        T.ok(extra == nil, className .. " registers no " .. tostring(extra))
    end
    T.eq(classes, 123)
end)

test("the constants of these classes", function()
    T.eq(kCCActionTagInvalid, -1)
    T.eq(kCCLabelAutomaticWidth, -1)
    T.eq(kCCMenuStateWaiting, 0)
    T.eq(kCCMenuStateTrackingTouch, 1)
    T.eq(kCCMenuHandlerPriority, 0)
end)
