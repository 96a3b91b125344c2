#ifndef MOBILEGAME_GAME_SDK_LINUX_APPCONTROLLER_H
#define MOBILEGAME_GAME_SDK_LINUX_APPCONTROLLER_H

#include <string>

#include "AppLaunchOptions.h"
#include "platform/linux/EAGLView.h"

class RootViewController;
class SdkController;

// Between the platform's application life cycle and the engine: builds the
// view and its controller, starts the store-channel controller, hands
// control to the application object, and then passes each life-cycle event
// on to the director, the application object and the store-channel
// controller in fixed orders. The window's hide, show and focus changes
// arrive here as background, foreground, inactive and active.
class AppController : public stage2d::EAGLWindowDelegate {
public:
    // The view's size in points (the phone's screen), but for a window on
    // a screen too small for it.
    static const float kScreenWidth;
    static const float kScreenHeight;

    AppController();
    virtual ~AppController();

    // The launch sequence; false only when a window was asked for and none
    // could be opened (nothing of the game has run then).
    bool didFinishLaunchingWithOptions(const AppLaunchOptions& options);
    // Handed to the store-channel controller when it takes URLs; false
    // otherwise.
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    void didReceiveLocalNotification(const MGLocalNotification& notification);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    // A full Lua collection, then the engine's unused data.
    void applicationDidReceiveMemoryWarning();

    RootViewController* viewController() const { return m_pViewController; }
    void setViewController(RootViewController* pController);
    stage2d::EAGLView* view() const;

    // The store-channel controller; made at launch when none is set (tests
    // set their own first). Owned.
    SdkController* sdkController() const { return m_pSdkController; }
    void setSdkController(SdkController* pController);

    bool isActive() const { return m_bActive; }
    bool isInBackground() const { return m_bBackground; }

    // The window's changes.
    virtual void windowDidHide() override;
    virtual void windowDidShow() override;
    virtual void windowDidLoseFocus() override;
    virtual void windowDidGainFocus() override;

private:
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    RootViewController* m_pViewController = nullptr;
    SdkController* m_pSdkController = nullptr;
    bool m_bLaunched = false;
    bool m_bActive = true;
    bool m_bBackground = false;
};

#endif
