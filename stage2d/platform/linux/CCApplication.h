#ifndef STAGE2D_PLATFORM_LINUX_CCAPPLICATION_H
#define STAGE2D_PLATFORM_LINUX_CCAPPLICATION_H

#include <string>

#include "platform/CCApplicationProtocol.h"

NS_CC_BEGIN

// The one application object. The game's delegate derives from it and
// supplies the three life-cycle operations.
class CC_DLL CCApplication : public CCApplicationProtocol {
public:
    // Exactly one may exist: a second is a fatal error.
    CCApplication();
    virtual ~CCApplication();

    // applicationDidFinishLaunching, then the frame clock when it succeeded.
    // Returns 0 at once; runEventLoop then drives everything.
    int run();

    // Fatal when no application exists.
    static CCApplication* sharedApplication();

    virtual void setAnimationInterval(double interval) override;
    virtual ccLanguageType getCurrentLanguage() override;
    virtual TargetPlatform getTargetPlatform() override;

    // Hands an http or https URL to the desktop (xdg-open, never a shell);
    // without a desktop it is logged. Other schemes are refused with a log
    // line.
    void openURL(const char* pszUrl);

    // The program's event loop, standing in for the platform's: window
    // events, then the next frame when the clock says so. Runs until the
    // frame clock is gone (the director ended), the window is closed or its
    // X server lost, quit() is called, a stop is asked for while the next
    // frame is awaited, or maxFrames frames have run (0: no limit). Returns
    // the number of frames run.
    unsigned int runEventLoop(unsigned int maxFrames = 0);
    // Makes runEventLoop return after the current frame.
    void quit() { m_bQuit = true; }

    // The language of a locale name such as "zh_CN.UTF-8", "pt-BR" or "sv".
    static ccLanguageType languageForLocale(const char* pszLocale);
    // The locale naming the user's language: LC_ALL, else LC_MESSAGES, else
    // LANG (the first that is set and not empty); "" when none is.
    static std::string preferredLocale();

    // The program openURL hands URLs to; "xdg-open" looked up in PATH unless
    // set. Tests point it at a recorder.
    static void setURLOpener(const char* pszProgram);

protected:
    static CCApplication* sm_pSharedApplication;

private:
    bool m_bQuit = false;
};

NS_CC_END

#endif
