// Time-line documents: read into their classes, then played on a small node
// tree for a few steps of the manager's clock and stopped. A node creater
// finds a small layout, "creater", beside the input.

#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCDirector.h"
#include "CCLReader/CCNodeManager.h"
#include "FuzzTarget.h"
#include "base_nodes/CCNodeRGBA.h"
#include "cocoa/CCAutoreleasePool.h"
#include "CCScheduler.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;

STAGE2D_FUZZ_TARGET(timeline)
{
    fuzz::ensureGL();
    fuzz::searchScratchFolder();
    fuzz::writeInput("timeline.xml", data, size);
    static const char kCreaterLayout[] =
        "<UI><Embed name=\"leaf\"><UI><NodeRGBA opacity=\"128\"><Pos x=\"5\" y=\"5\"/></NodeRGBA></UI></Embed>"
        "<Node><Childs><Node inherit=\"leaf\"/><Node inherit=\"leaf\"/><Node inherit=\"leaf\"/></Childs></Node></UI>";
    fuzz::writeInput("creater.xml", reinterpret_cast<const uint8_t*>(kCreaterLayout), sizeof(kCreaterLayout) - 1);
    CCPoolManager::sharedPoolManager()->push();
    CCATimeLineManager* manager = CCATimeLineManager::CreateDefault();
    manager->retain();
    // stepped by hand below, not by the scheduler's ticks (its update entry
    // would hold the manager too)
    CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(manager);
    CCNodeRGBA* root = CCNodeRGBA::create();
    for (int i = 0; i < 3; ++i) {
        CCNodeRGBA* child = CCNodeRGBA::create();
        child->setTag(i);
        root->addChild(child);
    }
    // Played and stepped inside the scheduler's update, as a game's time
    // lines are.
    fuzz::insideSchedulerUpdate([manager, root] {
        // What the whole run may make. A step may make what one instancing
        // may (under a second in a release build), which this build, tens
        // of times slower, takes many seconds to make; the refusals are
        // reached all the same.
        CCCostBudget input("the fuzz input", kLayoutMaxInstanceCost / 8);
        if (manager->PlayTimeLine("timeline", root)) {
            for (int step = 0; step < 8 && manager->GetRunningNum() > 0; ++step) {
                manager->update(0.25f);
            }
        }
    });
    while (manager->GetRunningNum() > 0) {
        manager->StopTimeLineByIndex(0, true);
    }
    manager->ClearAllCache();
    // the input may also be read as a layout
    CCNodeManager::SharedManager()->ClearAllCache();
    manager->release();
    root->cleanup();
    CCPoolManager::sharedPoolManager()->pop();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    return 0;
}
