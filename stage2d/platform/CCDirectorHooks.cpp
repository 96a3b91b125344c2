/*
 * Keeps one process-wide table of director entries and answers queries through it, with a fallback
 * for each entry that is null.
 */
#include "platform/CCDirectorHooks.h"

#include "platform/CCEGLViewProtocol.h"

NS_CC_BEGIN

CCDirectorHooks& ccDirectorHooks()
{
    static CCDirectorHooks s_hooks;
    return s_hooks;
}

CCPoint ccConvertToGL(const CCPoint& uiPoint)
{
    const CCDirectorHooks& hooks = ccDirectorHooks();
    if (hooks.convertToGL) {
        return hooks.convertToGL(uiPoint);
    }
    if (hooks.view) {
        // With a design height of 320, a y of 20 from the top becomes 300.
        return CCPoint(uiPoint.x, hooks.view->getDesignResolutionSize().height - uiPoint.y);
    }
    return uiPoint;
}

bool ccTakesInput(CCNode* pNode)
{
    bool (*takesInput)(CCNode*) = ccDirectorHooks().takesInput;
    return !pNode || !takesInput || takesInput(pNode);
}

bool ccSwitchWaits()
{
    bool (*switchWaits)() = ccDirectorHooks().switchWaits;
    return switchWaits && switchWaits();
}

NS_CC_END
