#include "AppController.h"

#include "CCDirector.h"
#include "CCLuaEngine.h"
#include "platform/linux/RootViewController.h"
#include "proj.linux/SdkController.h"
#include "platform/CCApplication.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"

USING_NS_CC;

const float AppController::kScreenWidth = 640;
const float AppController::kScreenHeight = 960;

AppController::AppController()
{
    EAGLView::setWindowDelegate(this);
}

AppController::~AppController()
{
    EAGLView::setWindowDelegate(nullptr);
    delete m_pSdkController;
    m_pSdkController = nullptr;
    CC_SAFE_RELEASE_NULL(m_pViewController);
}

void AppController::setViewController(RootViewController* pController)
{
    CC_SAFE_RETAIN(pController);
    CC_SAFE_RELEASE(m_pViewController);
    m_pViewController = pController;
}

EAGLView* AppController::view() const
{
    return m_pViewController ? m_pViewController->getView() : nullptr;
}

void AppController::setSdkController(SdkController* pController)
{
    if (pController != m_pSdkController) {
        delete m_pSdkController;
        m_pSdkController = pController;
    }
}

bool AppController::didFinishLaunchingWithOptions(const AppLaunchOptions& options)
{
#ifndef NDEBUG
    CCLog("this is a DEBUG build");
#endif
    if (options.hasLocalNotification) {
        MGSystem_ReceiveNotification(options.localNotification);
    }

    // The window is the view's own surface here: an off-screen one, or an
    // X11 window when one was asked for. A window on a screen too small for
    // the phone's gets a smaller frame of the same shape; the design
    // resolution scales the game into it.
    const CCRect frame = EAGLView::frameFittingScreen(CCRect(0, 0, kScreenWidth, kScreenHeight));
    EAGLView* pView = EAGLView::viewWithFrame(frame, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES, false, nullptr,
                                              false, 0);
    // A window another client destroyed while it was made is closed: the
    // game ends in order, as after any close.
    if (EAGLView::isWindowRequested() && !pView->hasWindow() && !pView->isCloseRequested()) {
        // (a lost X server is the program's to report)
        if (!pView->isDisplayLost()) {
            CCLog("no window could be opened");
        }
        pView->removeFromSuperview();
        return false;
    }
    CCEGLView::sharedOpenGLView()->setFrameSize(static_cast<float>(pView->getWidth()),
                                                static_cast<float>(pView->getHeight()));

    RootViewController* pController = RootViewController::create();
    pController->setWantsFullScreenLayout(true);
    pController->setView(pView);
    setViewController(pController);
    // No status bar to hide; the window keeps the screen awake itself (it
    // holds the X screen saver off while it is shown).

    if (!m_pSdkController) {
        m_pSdkController = new SdkController();
    }
    m_pSdkController->setLaunchOptions(options);
    m_pSdkController->applicationFinishLaunching();

    m_bLaunched = true;
    CCApplication::sharedApplication()->run();
    return true;
}

bool AppController::openURL(const std::string& url, const std::string& sourceApplication,
                            const std::string& annotation)
{
    if (!m_pSdkController || !m_pSdkController->respondsToHandleOpenURL()) {
        return false;
    }
    m_pSdkController->setSourceApplication(sourceApplication);
    m_pSdkController->setApplication(CCApplication::sharedApplication());
    m_pSdkController->setAnnotation(annotation);
    return m_pSdkController->applicationHandleOpenURL(url);
}

void AppController::didReceiveLocalNotification(const MGLocalNotification& notification)
{
    MGSystem_ReceiveNotification(notification);
}

void AppController::applicationWillResignActive()
{
    m_bActive = false;
    CCDirector::sharedDirector()->pause();
}

void AppController::applicationDidBecomeActive()
{
    m_bActive = true;
    CCDirector::sharedDirector()->resume();
}

void AppController::applicationDidEnterBackground()
{
    m_bBackground = true;
    CCApplication::sharedApplication()->applicationDidEnterBackground();
    if (m_pSdkController && m_pSdkController->respondsToDidEnterBackground()) {
        m_pSdkController->applicationDidEnterBackground();
    }
}

void AppController::applicationWillEnterForeground()
{
    m_bBackground = false;
    if (m_pSdkController && m_pSdkController->respondsToWillEnterForeground()) {
        m_pSdkController->applicationWillEnterForeground();
    }
    CCApplication::sharedApplication()->applicationWillEnterForeground();
}

void AppController::applicationWillTerminate() {}

void AppController::applicationDidReceiveMemoryWarning()
{
    CCLuaEngine::defaultEngine()->executeString("collectgarbage(\"collect\")");
    CCDirector::sharedDirector()->purgeUnusedData();
}

// A hidden window goes to the background, inactive first; shown again it
// comes back and is active, as a phone's application is when reopened.
void AppController::windowDidHide()
{
    if (!m_bLaunched || m_bBackground) {
        return;
    }
    if (m_bActive) {
        applicationWillResignActive();
    }
    applicationDidEnterBackground();
}

void AppController::windowDidShow()
{
    if (!m_bLaunched || !m_bBackground) {
        return;
    }
    applicationWillEnterForeground();
    if (!m_bActive) {
        applicationDidBecomeActive();
    }
}

void AppController::windowDidLoseFocus()
{
    if (m_bLaunched && !m_bBackground && m_bActive) {
        applicationWillResignActive();
    }
}

void AppController::windowDidGainFocus()
{
    if (m_bLaunched && !m_bBackground && !m_bActive) {
        applicationDidBecomeActive();
    }
}
