/*
 * Holds one counted reference to the GL view, taken in setView and given back in the destructor.
 */
#include "RootViewController.h"

#include "platform/linux/EAGLView.h"

USING_NS_CC;

RootViewController* RootViewController::create()
{
    RootViewController* pRet = new RootViewController();
    pRet->autorelease();
    return pRet;
}

RootViewController::~RootViewController()
{
    CC_SAFE_RELEASE(m_pView);
}

void RootViewController::setView(EAGLView* pView)
{
    // Retained before the old one is released: setting the same view again could otherwise drop
    // its last reference and destroy it.
    CC_SAFE_RETAIN(pView);
    CC_SAFE_RELEASE(m_pView);
    m_pView = pView;
}
