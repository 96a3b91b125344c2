/*
 * Gives components empty enter and exit hooks and an init() that succeeds; create() returns an
 * autoreleased object, which the caller must retain to keep.
 */
#include "support/component/CCComponent.h"

NS_CC_BEGIN

CCComponent::CCComponent()
    : m_pOwner(nullptr)
{
}

CCComponent::~CCComponent()
{
}

CCComponent* CCComponent::create()
{
    CCComponent* pRet = new CCComponent();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCComponent::init()
{
    return true;
}

void CCComponent::onEnter()
{
}

void CCComponent::onExit()
{
}

NS_CC_END
