/*
 * Carries the engine's view operations to the shared EAGLView, which is looked up again at every
 * call, so no pointer to it is held in between. Without a view the operations that need one do
 * nothing.
 */
#include "platform/linux/CCEGLView.h"

#include "platform/CCPlatformAssert.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/EAGLView.h"

NS_CC_BEGIN

CCEGLView::CCEGLView()
{
    // The size is read once, here; nothing in these methods follows a later change of the view's
    // size.
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        m_obScreenSize.width = m_obDesignResolutionSize.width = static_cast<float>(pView->getWidth());
        m_obScreenSize.height = m_obDesignResolutionSize.height = static_cast<float>(pView->getHeight());
    }
}

CCEGLView::~CCEGLView() {}

CCEGLView* CCEGLView::sharedOpenGLView()
{
    static CCEGLView s_instance;
    return &s_instance;
}

bool CCEGLView::isOpenGLReady()
{
    return EAGLView::sharedEGLView() != nullptr;
}

bool CCEGLView::setContentScaleFactor(float contentScaleFactor)
{
    // The scale can change only while no resolution policy has been chosen.
    CC_PLATFORM_ASSERT(m_eResolutionPolicy == kResolutionUnKnown);
    m_fScaleX = m_fScaleY = contentScaleFactor;
    // Without a view the scale is still stored and the call still succeeds.
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->setNeedsLayout();
    }
    return true;
}

void CCEGLView::end()
{
    // Done whether or not there is a view.
    CCDirectorCaller::destroy();
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->removeFromSuperview();
    }
}

void CCEGLView::swapBuffers()
{
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView) {
        pView->swapBuffers();
    }
}

void CCEGLView::setIMEKeyboardState(bool bOpen)
{
    EAGLView* pView = EAGLView::sharedEGLView();
    if (!pView) {
        return;
    }
    if (bOpen) {
        pView->becomeFirstResponder();
    } else {
        pView->resignFirstResponder();
    }
}

NS_CC_END
