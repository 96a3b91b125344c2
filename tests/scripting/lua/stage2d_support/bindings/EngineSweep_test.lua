-- Every function of the files, platform, director, defaults, notification,
-- image, drawing, node, texture, sprite, layer, scene, transition and
-- clipping bindings answers bad argument lists (nil, wrong kinds, extreme
-- numbers) with a result or a script error, on a live object and on a dead
-- one. A crash or a sanitizer report fails the run.

local T = testkit

local fixtures = T.scriptDir() .. "fixtures/"

-- Calls that would end the run's director, drop what the test stands on,
-- leave a render pass open, or hand the script a reference it must release;
-- each is exercised on its own elsewhere.
local unswept = {
    endToLua = true, popScene = true, popToRootScene = true, purgeCachedData = true,
    purgeFileUtils = true, purgeSharedUserDefault = true, purgeNotificationCenter = true,
    purgeSharedTextureCache = true, removeAllTextures = true, purgeSharedSpriteFrameCache = true,
    removeSpriteFrames = true, begin = true, beginWithClear = true, pause = true, newCCImage = true,
}

-- Sweeps the class's own functions on `live` (an instance, or the class
-- table for its static functions), on the class table and on a false self;
-- constructors and delete make objects nobody frees, and are left out.
local skipped = { new = true, new_local = true, delete = true }
for name in pairs(unswept) do
    skipped[name] = true
end

local function sweep(class, live, places)
    T.ok(#T.sweepClass(class, live, places or 3, skipped) > 0, "functions to sweep")
end

local function restoreView()
    local view = CCEGLView:sharedOpenGLView()
    view:setFrameSize(320, 480)
    view:setDesignResolutionSize(640, 960, kResolutionShowAll)
    local director = CCDirector:sharedDirector()
    director:setAnimationInterval(1 / 60)
    director:setContentScaleFactor(1)
    director:setProjection(kCCDirectorProjectionDefault)
    director:setDepthTest(false)
    director:setNotificationNode(nil)
    director:setDisplayStats(false)
end

test("files, view and application", function()
    local fileUtils = CCFileUtils:sharedFileUtils()
    local paths = fileUtils:getSearchPaths()
    -- the file helpers work in a scratch folder: the driver runs scripts there
    sweep(CCFileUtils, fileUtils)
    fileUtils:setSearchPaths(paths)
    sweep(CCEGLViewProtocol, CCEGLView:sharedOpenGLView(), 4)
    sweep(CCEGLView, CCEGLView, 1)
    sweep(CCApplication, CCApplication:sharedApplication(), 1)
    restoreView()
end)

test("director and touch dispatcher", function()
    T.runningScene()
    local director = CCDirector:sharedDirector()
    sweep(CCDirector, director)
    sweep(CCTouchDispatcher, director:getTouchDispatcher())
    director:getTouchDispatcher():setDispatchEvents(true)
    restoreView()
    T.frame()
    T.ok(director:getRunningScene() ~= nil, "the director still runs")
end)

test("user defaults, notifications and images", function()
    sweep(CCUserDefault, CCUserDefault:sharedUserDefault())
    local center = CCNotificationCenter:new_local()
    sweep(CCNotificationCenter, center)
    sweep(CCNotificationCenter, CCNotificationCenter:sharedNotificationCenter())
    local image = CCImage:new_local()
    sweep(CCImage, image, 6)
    T.ok(image:initWithImageFile(fixtures .. "sheet.png"), "an image loads")
    sweep(CCImage, image, 3)
end)

test("colour protocol and drawing functions", function()
    local node = CCNodeRGBA:new_local()
    sweep(CCRGBAProtocol, node.__CCRGBAProtocol__, 2)
    local names = { "ccDrawPoint", "ccDrawPoints", "ccDrawLine", "ccDrawRect", "ccDrawSolidRect", "ccDrawPoly",
        "ccDrawSolidPoly", "ccDrawCircle", "ccDrawQuadBezier", "ccDrawCubicBezier", "ccDrawCatmullRom",
        "ccDrawCardinalSpline", "ccDrawColor4B", "ccDrawColor4F", "ccPointSize" }
    local calls, raised = 0, 0
    for _, name in ipairs(names) do
        for _, args in ipairs(T.badArgs(7)) do
            calls = calls + 1
            if not pcall(_G[name], unpack(args, 1, args.n)) then
                raised = raised + 1
            end
        end
    end
    T.ok(raised > 0 and raised <= calls)
end)

test("nodes", function()
    local scene = T.runningScene()
    local node = CCNode:create()
    scene:addChild(node)
    node:addChild(CCNode:create())
    sweep(CCNode, node)
    sweep(CCNodeRGBA, CCNodeRGBA:new_local())
    T.frame()
end)

test("textures, atlases, the texture cache and render textures", function()
    local cache = CCTextureCache:sharedTextureCache()
    local texture = cache:addImage(fixtures .. "sheet.png")
    T.ok(texture ~= nil, "the sheet loads")
    local format = CCTexture2D:defaultAlphaPixelFormat()
    sweep(CCTexture2D, texture)
    CCTexture2D:setDefaultAlphaPixelFormat(format)
    local atlas = CCTextureAtlas:createWithTexture(texture, 4)
    atlas:insertQuad(CCSprite:create():getQuad(), 0)
    sweep(CCTextureAtlas, atlas)
    sweep(CCTextureCache, cache)
    local rt = CCRenderTexture:create(32, 32)
    sweep(CCRenderTexture, rt, 4)
    T.frame()
end)

test("sprites, batch nodes and sprite frames", function()
    local scene = T.runningScene()
    local frames = CCSpriteFrameCache:sharedSpriteFrameCache()
    frames:addSpriteFramesWithFile(fixtures .. "sheet.plist")
    local sprite = CCSprite:createWithSpriteFrameName("tile00")
    T.ok(sprite ~= nil, "a sprite of the sheet")
    scene:addChild(sprite)
    sweep(CCSprite, sprite, 5)
    local batch = CCSpriteBatchNode:create(fixtures .. "sheet.png")
    scene:addChild(batch)
    local batched = CCSprite:createWithSpriteFrameName("tile01")
    batch:addChild(batched)
    batched:addChild(CCSprite:createWithSpriteFrameName("tile02"))
    sweep(CCSpriteBatchNode, batch)
    sweep(CCSprite, batched, 3)
    sweep(CCSpriteFrame, frames:spriteFrameByName("tile03"), 5)
    sweep(CCSpriteFrameCache, frames)
    T.frame()
    T.frame()
    -- animations the sweep started on sprites it then took out of the tree
    -- without cleanup would keep them (and the action manager) alive
    sprite:stopAllActions()
    batched:stopAllActions()
end)

test("layers, scenes, transitions and clipping", function()
    local scene = T.runningScene()
    local layer = CCLayer:create()
    scene:addChild(layer)
    sweep(CCLayer, layer, 4)
    sweep(CCLayerRGBA, CCLayerRGBA:new_local())
    sweep(CCLayerColor, CCLayerColor:create(ccc4(1, 2, 3, 4)))
    sweep(CCLayerGradient, CCLayerGradient:create())
    local multiplex = CCLayerMultiplex:createWithLayer(CCLayer:create())
    multiplex:addLayer(CCLayer:create())
    sweep(CCLayerMultiplex, multiplex)
    sweep(CCScene, CCScene, 1)
    for name, class in pairs(_G) do
        if type(name) == "string" and name:find("^CCTransition") then
            sweep(class, class, 4)
        end
    end
    sweep(CCTransitionPageTurn, CCTransitionPageTurn:create(1, CCScene:create(), false), 2)
    local clipper = CCClippingNode:create(CCNode:create())
    scene:addChild(clipper)
    sweep(CCClippingNode, clipper)
    T.frame()
end)
