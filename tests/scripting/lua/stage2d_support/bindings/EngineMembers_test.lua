-- The names the files, platform, director, defaults, notification, image,
-- drawing, node, texture, sprite, layer, scene, transition and clipping
-- bindings register, class by class: all there, and no others.

local T = testkit

local function words(text)
    local list = {}
    for word in text:gmatch("%S+") do
        list[#list + 1] = word
    end
    return list
end

local members = {
    CCFileUtils = [[sharedFileUtils purgeFileUtils purgeCachedEntries fullPathForFilename
        loadFilenameLookupDictionaryFromFile fullPathFromRelativeFile addSearchResolutionsOrder setSearchPaths
        getSearchPaths addSearchPath getWritablePath getWriteablePath isFileExist isAbsolutePath setPopupNotify
        isPopupNotify getFileData getLastWriteTime setLastWriteTime getFileSize removeFile renameFile
        removeDirectory createDirectory createDirectories unzipFile]],
    CCEGLViewProtocol = [[getFrameSize setFrameSize getVisibleSize getVisibleOrigin setDesignResolutionSize
        getDesignResolutionSize setTouchDelegate setViewPortInPoints setScissorInPoints getViewPortRect getScaleX
        getScaleY]],
    CCEGLView = [[sharedOpenGLView]],
    CCApplication = [[delete sharedApplication getCurrentLanguage getTargetPlatform openURL]],
    CCRGBAProtocol = [[setColor getColor getDisplayedColor getDisplayedOpacity getOpacity setOpacity
        setOpacityModifyRGB isOpacityModifyRGB isCascadeColorEnabled setCascadeColorEnabled updateDisplayedColor
        isCascadeOpacityEnabled setCascadeOpacityEnabled updateDisplayedOpacity]],
    CCDirector = [[getRunningScene getAnimationInterval setAnimationInterval isDisplayStats setDisplayStats
        isPaused getTotalFrames getOpenGLView getWinSize getWinSizeInPixels convertToGL convertToUI pause resume
        purgeCachedData runWithScene pushScene popScene popToRootScene replaceScene endToLua getContentScaleFactor
        setContentScaleFactor getScheduler getActionManager getTouchDispatcher setDepthTest setProjection
        getProjection getNotificationNode setNotificationNode getZEye getVisibleSize getVisibleOrigin
        sharedDirector]],
    CCTouchDispatcher = [[isDispatchEvents setDispatchEvents]],
    CCUserDefault = [[getBoolForKey getIntegerForKey getFloatForKey getDoubleForKey getStringForKey setBoolForKey
        setIntegerForKey setFloatForKey setDoubleForKey setStringForKey flush sharedUserDefault
        purgeSharedUserDefault getXMLFilePath]],
    CCNotificationCenter = [[new new_local .call delete sharedNotificationCenter purgeNotificationCenter
        removeAllObservers registerScriptObserver unregisterScriptObserver postNotification getScriptHandler
        getObserverHandlerByName]],
    CCImage = [[new new_local .call delete initWithImageFile initWithImageFileThreadSafe initWithImageData
        initWithString getData getDataLen hasAlpha isPremultipliedAlpha saveToFile getWidth getHeight
        getBitsPerComponent PNGImagePremultiplyAlpha]],
    CCNode = [[getZOrder setZOrder getVertexZ setVertexZ getRotation setRotation getScale setScale getScaleX
        setScaleX getScaleY setScaleY getPosition getPositionX getPositionY setPosition setPositionX setPositionY
        getSkewX setSkewX getSkewY setSkewY isVisible setVisible getAnchorPoint setAnchorPoint getContentSize
        setContentSize getTag setTag getChildren getChildrenCount getCamera getGrid setGrid getAnchorPointInPoints
        isRunning getParent setParent isIgnoreAnchorPointForPosition ignoreAnchorPointForPosition
        setTouchPassThrough getUserData setUserData getUserObject setUserObject getShaderProgram setShaderProgram
        getOrderOfArrival setOrderOfArrival getGLServerState setGLServerState getActionManager setActionManager
        getScheduler setScheduler addChild removeChild removeAllChildrenWithCleanup removeAllChildren
        reorderChild cleanup draw visit transform transformAncestors boundingBox runAction stopAllActions
        stopAction stopActionByTag getActionByTag description getChildByTag getChildAt getFirstChild getLastChild
        getRoot numberOfRunningActions nodeToParentTransform parentToNodeTransform nodeToWorldTransform
        worldToNodeTransform nodeToOtherTransform getPointPosition nodeToParentSpace nodeToParentSpaceAR
        parentToNodeSpace parentToNodeSpaceAR convertToOtherSpace convertToOtherSpaceAR getPositionAtOtherSpace
        getPositionAtOtherSpaceAR getPositionRelativeTo changeParentTo copyPRSFrom convertToNodeSpace
        convertToWorldSpace convertToNodeSpaceAR convertToWorldSpaceAR convertTouchToNodeSpace
        convertTouchToNodeSpaceAR removeFromParent removeFromParentAndCleanup removeChildByTag scheduleUpdate
        scheduleUpdateWithPriorityLua unscheduleUpdate registerScriptHandler unregisterScriptHandler create
        isTouchEnabled setTouchEnabled isTouchChildrenEnabled setTouchChildrenEnabled isTouchPassThrough]],
    CCNodeRGBA = [[new new_local .call delete init getOpacity getDisplayedOpacity setOpacity
        updateDisplayedOpacity isCascadeOpacityEnabled setCascadeOpacityEnabled getColor getDisplayedColor setColor
        updateDisplayedColor isCascadeColorEnabled setCascadeColorEnabled setOpacityModifyRGB isOpacityModifyRGB]],
    ccTexParams = [[new new_local .call]],
    CCTexture2D = [[releaseData keepData getPixelFormat getPixelsWide getPixelsHigh getName
        getContentSizeInPixels setMaxS getMaxS getMaxT setMaxT hasPremultipliedAlpha hasMipmaps drawAtPoint
        drawInRect getContentSize setTexParameters setAntiAliasTexParameters setAliasTexParameters generateMipmap
        stringForFormat bitsPerPixelForFormat setDefaultAlphaPixelFormat defaultAlphaPixelFormat
        PVRImagesHavePremultipliedAlpha]],
    CCTextureAtlas = [[getTotalQuads getCapacity setTexture getTexture setQuads getQuads updateQuad insertQuad
        insertQuadFromIndex removeQuadAtIndex removeAllQuads resizeCapacity drawNumberOfQuads
        increaseTotalQuadsWith moveQuadsFromIndex fillWithEmptyQuadsFromIndex drawQuads create createWithTexture]],
    CCTextureCache = [[addImage addUIImage textureForKey addPVRImage getTotalTextureSize getTrashTextureSize
        getMaxTrashTextureSize setMaxTrashTextureSize removeAllTextures removeUnusedTextures removeTexture
        removeTextureForKey dumpCachedTextureInfo sharedTextureCache reloadAllTextures purgeSharedTextureCache]],
    CCRenderTexture = [[getSprite setSprite begin endToLua beginWithClear clear clearDepth clearStencil newCCImage
        saveToFile create]],
    CCSprite = [[setDirty isDirty getQuad getTextureRect isTextureRectRotated setAtlasIndex getAtlasIndex
        setTextureAtlas getTextureAtlas setBlendFunc getBlendFunc getDrawBlendFunc setBlendEquation
        getBlendEquation getOffsetPosition ignoreAnchorPointForPosition setFlipX setFlipY isFlipX isFlipY
        removeChild removeAllChildrenWithCleanup reorderChild addChild sortAllChildren setRotation setSkewX
        setSkewY setScale setScaleX setScaleY setVertexZ setAnchorPoint setVisible setOpacity getOpacity setColor
        getColor setOpacityModifyRGB isOpacityModifyRGB setTexture getTexture updateTransform setTextureRect
        setVertexRect setDisplayFrame isFrameDisplayed displayFrame setBatchNode getBatchNode
        setDisplayFrameWithAnimationName setDisplayFrameWithFile playAnimation shaderGray shaderNormal
        createWithTexture createWithSpriteFrame createWithSpriteFrameName create]],
    CCSpriteBatchNode = [[getTextureAtlas setTextureAtlas getDescendants increaseAtlasCapacity removeChildAtIndex
        insertChild appendChild removeSpriteFromAtlas rebuildIndexInOrder highestAtlasIndexInChild
        lowestAtlasIndexInChild atlasIndexForChild reorderBatch setTexture getTexture setBlendFunc getBlendFunc
        setBlendEquation getBlendEquation addChild reorderChild removeChild removeAllChildrenWithCleanup
        sortAllChildren createWithTexture create]],
    CCSpriteFrame = [[getRectInPixels setRectInPixels isRotated setRotated getRect setRect getOffsetInPixels
        setOffsetInPixels getOriginalSizeInPixels setOriginalSizeInPixels getOriginalSize setOriginalSize
        getTexture setTexture getOffset setOffset create createWithTexture]],
    CCSpriteFrameCache = [[addSpriteFramesWithFile addSpriteFrame removeSpriteFrames removeUnusedSpriteFrames
        removeSpriteFrameByName removeSpriteFramesFromFile removeSpriteFramesFromTexture spriteFrameByName
        sharedSpriteFrameCache purgeSharedSpriteFrameCache]],
    -- registerWithTouchDispatcher: the script host's multi-touch layers
    CCLayer = [[setTouchEnabled isTouchEnabled setAccelerometerEnabled isAccelerometerEnabled setKeypadEnabled
        isKeypadEnabled setTouchMode getTouchMode setTouchPriority getTouchPriority registerWithTouchDispatcher
        registerScriptTouchHandler unregisterScriptTouchHandler registerScriptKeypadHandler
        unregisterScriptKeypadHandler registerScriptAccelerateHandler unregisterScriptAccelerateHandler create]],
    CCLayerRGBA = [[create new new_local .call delete init getOpacity getDisplayedOpacity setOpacity
        updateDisplayedOpacity isCascadeOpacityEnabled setCascadeOpacityEnabled getColor getDisplayedColor setColor
        updateDisplayedColor isCascadeColorEnabled setCascadeColorEnabled setOpacityModifyRGB isOpacityModifyRGB]],
    CCLayerColor = [[changeWidth changeHeight changeWidthAndHeight setContentSize setOpacity getOpacity setColor
        getColor setBlendFunc getBlendFunc setOpacityModifyRGB isOpacityModifyRGB create]],
    CCLayerGradient = [[setStartColor getStartColor setEndColor getEndColor setStartOpacity getStartOpacity
        setEndOpacity getEndOpacity setVector getVector setCompressedInterpolation isCompressedInterpolation
        create]],
    CCLayerMultiplex = [[addLayer switchTo switchToAndReleaseMe createWithArray create createWithLayer]],
    CCScene = [[create]],
    CCTransitionPageTurn = [[create actionWithSize]],
    CCClippingNode = [[create getStencil setStencil getAlphaThreshold setAlphaThreshold isInverted setInverted]],
}

-- the registered names of a class table, tolua++'s own entries left out
local function registered(class)
    local names = {}
    for name, value in pairs(class) do
        if type(name) == "string" and type(value) == "function" and not name:find("^__")
            and name ~= ".collector" then
            names[name] = true
        end
    end
    return names
end

test("each class registers exactly its names", function()
    for className, text in pairs(members) do
        local class = rawget(_G, className)
        T.ok(type(class) == "table", className)
        local want = {}
        for _, name in ipairs(words(text)) do
            want[name] = true
            T.ok(type(rawget(class, name)) == "function", className .. "." .. name .. " is registered")
        end
        for name in pairs(registered(class)) do
            T.ok(want[name], className .. "." .. name .. " is expected")
        end
    end
end)

test("the transitions offer create only, the page turn also its action", function()
    local count = 0
    for name, class in pairs(_G) do
        if type(name) == "string" and name:find("^CCTransition") and name ~= "CCTransitionPageTurn" then
            local names = registered(class)
            T.ok(names.create, name .. ".create")
            names.create = nil
            T.eq(next(names), nil, name .. " has nothing else")
            count = count + 1
        end
    end
    T.eq(count, 35)
end)

test("the drawing functions and the coloured classes' second base", function()
    for _, name in ipairs(words([[ccDrawPoint ccDrawPoints ccDrawLine ccDrawRect ccDrawSolidRect ccDrawPoly
        ccDrawSolidPoly ccDrawCircle ccDrawQuadBezier ccDrawCubicBezier ccDrawCatmullRom ccDrawCardinalSpline
        ccDrawColor4B ccDrawColor4F ccPointSize]])) do
        T.eq(type(rawget(_G, name)), "function", name)
    end
    T.eq(tolua.type(CCNodeRGBA().__CCRGBAProtocol__), "CCRGBAProtocol")
    T.eq(tolua.type(CCLayerRGBA().__CCRGBAProtocol__), "CCRGBAProtocol")
end)
