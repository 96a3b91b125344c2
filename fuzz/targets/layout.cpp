// Layout documents: read into their node classes, then instanced under a
// parent that enters the stage, is drawn once and leaves it.

#include "CCLReader/CCNodeManager.h"
#include "FuzzTarget.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d::extension;

STAGE2D_FUZZ_TARGET(layout)
{
    fuzz::ensureGL();
    fuzz::searchScratchFolder();
    fuzz::writeInput("layout.xml", data, size);
    const auto make = [] {
        CCPoolManager::sharedPoolManager()->push();
        CCNodeManager* manager = CCNodeManager::SharedManager();
        CCNode* parent = CCNode::create();
        parent->setContentSize(CCSize(400, 300));
        if (CCNode* node = manager->CreateNode("layout", parent, nullptr)) {
            parent->addChild(node);
            parent->onEnter();
            parent->onEnterTransitionDidFinish();
            // what a frame does with it: rich labels lay out their rows here
            parent->visit();
            parent->onExitTransitionDidStart();
            parent->onExit();
        }
        parent->cleanup();
        parent->removeAllChildren();
        manager->ClearAllCache();
        CCPoolManager::sharedPoolManager()->pop();
    };
    make();
    fuzz::insideSchedulerUpdate(make);
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
