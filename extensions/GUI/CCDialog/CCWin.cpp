/*
 * A window layer whose touch test works in the parent's coordinate space and whose visibility test
 * walks up the chain of ancestors.
 */
#include "GUI/CCDialog/CCWin.h"

#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

CCWin::CCWin() : m_bEnabled(true)
{
    setTouchPassThrough(false);
    ignoreAnchorPointForPosition(false);
}

CCWin::~CCWin() {}

CCWin* CCWin::create()
{
    CCWin* pRet = new CCWin();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCWin::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    return CCLayer::ccTouchBegan(pTouch, pEvent);
}

bool CCWin::isTouchInside(CCTouch* pTouch)
{
    CCNode* parent = getParent();
    if (!parent || !pTouch) {
        return false;
    }
    CCPoint p = parent->convertTouchToNodeSpace(pTouch);
    return boundingBox().containsPoint(p);
}

// The walk starts at the parent, so the window's own visible flag is not consulted; a window
// without a parent gives true.
bool CCWin::hasVisibleParents()
{
    for (CCNode* n = getParent(); n; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    return true;
}

} // namespace extension
} // namespace stage2d
