#ifndef MOBILEGAME_GAME_SDK_PP_SDKCONTROLLER_H
#define MOBILEGAME_GAME_SDK_PP_SDKCONTROLLER_H

#include <string>

#include "platform/linux/AppLaunchOptions.h"

namespace stage2d {
class CCApplication;
}

// The store-channel controller: starts the analytics services and the
// store's kit before the engine starts, and hands URLs opened for the game
// to the kit. The application controller asks for its optional hooks first.
class SdkController {
public:
    SdkController() {}
    virtual ~SdkController() {}

    // The launch hook: analytics, the game's application id "pp", the kit's
    // settings and its update check.
    void applicationFinishLaunching();

    // Optional hooks: this controller takes URLs and has nothing to do when
    // the application goes to the background or comes back.
    virtual bool respondsToHandleOpenURL() const { return true; }
    virtual bool respondsToDidEnterBackground() const { return false; }
    virtual bool respondsToWillEnterForeground() const { return false; }
    // Only a URL of the kit's configured scheme reaches the kit; its answer
    // is returned. Anything else is refused.
    virtual bool applicationHandleOpenURL(const std::string& url);
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    // Set from an opened URL's call before the hand-off, and at launch; the
    // controller does not read them itself.
    void setSourceApplication(const std::string& source) { m_strSourceApplication = source; }
    const std::string& sourceApplication() const { return m_strSourceApplication; }
    void setApplication(stage2d::CCApplication* pApplication) { m_pApplication = pApplication; }
    stage2d::CCApplication* application() const { return m_pApplication; }
    void setAnnotation(const std::string& annotation) { m_strAnnotation = annotation; }
    const std::string& annotation() const { return m_strAnnotation; }
    void setLaunchOptions(const AppLaunchOptions& options) { m_launchOptions = options; }
    const AppLaunchOptions& launchOptions() const { return m_launchOptions; }

    // The channel the analytics services report for.
    static const char* const kChannelId;
    // The URL's scheme (before the first ':'), lower case; "" when it has none.
    static std::string SchemeOf(const std::string& url);

private:
    std::string m_strSourceApplication;
    stage2d::CCApplication* m_pApplication = nullptr;
    std::string m_strAnnotation;
    AppLaunchOptions m_launchOptions;
};

#endif
