// Model documents: read into their model classes, then made into models
// that are activated and cleaned up again.

#include "CCModel/CCModel.h"
#include "CCModel/CCModelManager.h"
#include "FuzzTarget.h"
#include "cocoa/CCAutoreleasePool.h"

using namespace stage2d;
using namespace stage2d::extension;

STAGE2D_FUZZ_TARGET(model)
{
    fuzz::searchScratchFolder();
    fuzz::writeInput("model.xml", data, size);
    const auto make = [] {
        CCPoolManager::sharedPoolManager()->push();
        CCModelManager* manager = CCModelManager::SharedManager();
        if (CCModel* model = manager->CreateModel("model")) {
            model->ActivateRecurse(true);
            model->ActivateRecurse(false);
            model->Cleanup();
        }
        manager->ClearAllCache();
        CCPoolManager::sharedPoolManager()->pop();
    };
    make();
    fuzz::insideSchedulerUpdate(make);
    return 0;
}
