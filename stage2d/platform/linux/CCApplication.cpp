/*
 * Runs the game's life cycle on Linux and serves its requests to the desktop: the user's language
 * and opening a URL. An application object must exist before sharedApplication() is called; it
 * registers itself on construction. run() launches the game and starts the main loop's clock, then
 * runEventLoop() alternates between window events and waiting for that clock's next frame.
 * openURL() passes a URL through its checks, finds a program and starts it detached from the game.
 */
#include "platform/linux/CCApplication.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/CCCommon.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCDeviceLinux.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/EAGLView.h"

NS_CC_BEGIN

CCApplication* CCApplication::sm_pSharedApplication = nullptr;

CCApplication::CCApplication()
{
    CC_PLATFORM_ASSERT(! sm_pSharedApplication);
    sm_pSharedApplication = this;
}

CCApplication::~CCApplication()
{
    CC_PLATFORM_ASSERT(this == sm_pSharedApplication);
    // Clearing the pointer lets another application be constructed afterwards.
    sm_pSharedApplication = nullptr;
}

CCApplication* CCApplication::sharedApplication()
{
    CC_PLATFORM_ASSERT(sm_pSharedApplication);
    return sm_pSharedApplication;
}

int CCApplication::run()
{
    // The result is 0 either way: after a failed launch the main loop is simply not started.
    if (applicationDidFinishLaunching()) {
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    }
    return 0;
}

void CCApplication::setAnimationInterval(double interval)
{
    CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

TargetPlatform CCApplication::getTargetPlatform()
{
    return CCDeviceLinux::getInterfaceIdiom() == kCCInterfaceIdiomPad ? kTargetIpad : kTargetIphone;
}

// ------------------------------------------------------------------ language

ccLanguageType CCApplication::languageForLocale(const char* pszLocale)
{
    if (!pszLocale) {
        return kLanguageEnglish;
    }
    // the language code: the letters before the territory, codeset or
    // modifier ("zh_CN.UTF-8", "zh-Hans", "sr@latin")
    std::string code;
    // Letters are folded to match the table's lower-case codes, so "PT-br" gives "pt". "C" gives
    // "c", which the table lacks, and ends as English.
    for (const char* p = pszLocale; *p && isalpha(static_cast<unsigned char>(*p)); ++p) {
        code += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    }
    static const struct {
        const char* code;
        ccLanguageType language;
    } kLanguages[] = {
        { "zh", kLanguageChinese }, { "en", kLanguageEnglish },    { "fr", kLanguageFrench },
        { "it", kLanguageItalian }, { "de", kLanguageGerman },     { "es", kLanguageSpanish },
        { "ru", kLanguageRussian }, { "ko", kLanguageKorean },     { "ja", kLanguageJapanese },
        { "hu", kLanguageHungarian }, { "pt", kLanguagePortuguese }, { "ar", kLanguageArabic },
    };
    for (const auto& entry : kLanguages) {
        if (code == entry.code) {
            return entry.language;
        }
    }
    return kLanguageEnglish;
}

std::string CCApplication::preferredLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = getenv(name);
        if (value && *value) {
            return value;
        }
    }
    return "";
}

ccLanguageType CCApplication::getCurrentLanguage()
{
    return languageForLocale(preferredLocale().c_str());
}

// ------------------------------------------------------------------ URLs

static std::string s_urlOpener;

void CCApplication::setURLOpener(const char* pszProgram)
{
    s_urlOpener = pszProgram ? pszProgram : "";
}

// Only s is folded, so the prefix must be given in lower case. An s shorter than the prefix fails
// at its terminator, before anything past it is read.
static bool hasPrefixNoCase(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix) {
        if (tolower(static_cast<unsigned char>(*s)) != *prefix) {
            return false;
        }
    }
    return true;
}

// http or https with something after the scheme, and nothing a program's
// argument parser or a terminal could take for more than a URL.
static bool isWebURL(const char* url)
{
    if (!url) {
        return false;
    }
    size_t schemeLen;
    if (hasPrefixNoCase(url, "https://")) {
        schemeLen = 8;
    } else if (hasPrefixNoCase(url, "http://")) {
        schemeLen = 7;
    } else {
        return false;
    }
    size_t len = strlen(url);
    if (len <= schemeLen) {
        return false;
    }
    for (size_t i = 0; i < len; ++i) {
        // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not mistaken for
        // control characters; spaces, control characters and DEL are refused.
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

static bool hasDesktop()
{
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no desktop.
    return (display && *display) || (wayland && *wayland);
}

// The opener's full path: as set when it names a path, else looked up in PATH.
static std::string findOpener()
{
    std::string name = s_urlOpener.empty() ? "xdg-open" : s_urlOpener;
    if (name.find('/') != std::string::npos) {
        // A name with a slash is tried as it stands and never searched for in PATH.
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    }
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin" (size 13) start goes 0, 9, 14: the last entry has no colon, so end
    // becomes the size and the next start passes it, ending the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry traditionally means the current directory; it is skipped, so no
        // program is picked up from there.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::string();
}

void CCApplication::openURL(const char* pszUrl)
{
    if (!isWebURL(pszUrl)) {
        // The refused text can be of any length, so at most 200 bytes of it are logged.
        CCLog("openURL: refused \"%.200s\": only http and https URLs are opened", pszUrl ? pszUrl : "(null)");
        return;
    }
    if (!hasDesktop()) {
        CCLog("openURL: %s", pszUrl);
        return;
    }
    std::string program = findOpener();
    if (program.empty()) {
        CCLog("openURL: no program to open %s", pszUrl);
        return;
    }
    // Everything the children need is made before forking: between fork and
    // exec only async-signal-safe calls are allowed.
    char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>(pszUrl), nullptr };
    // Two forks: the opener is adopted by init, so it neither blocks the
    // main thread nor stays a zombie.
    pid_t child = fork();
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            // execv returns only when it fails. _exit then ends the copy without running exit
            // handlers or flushing stream buffers inherited from the game.
            execv(argv[0], argv);
            _exit(127);
        }
        // The status tells the game only whether the second fork worked; a later execv failure
        // goes unreported, as the grandchild is no longer waited for.
        _exit(grandchild < 0 ? 1 : 0);
    }
    if (child < 0) {
        CCLog("openURL: cannot start %s (%s)", program.c_str(), strerror(errno));
        return;
    }
    int status = 0;
    // Reaps the first child, repeating when a signal interrupts the wait. The wait is brief,
    // because that child only forks and exits.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        CCLog("openURL: cannot start %s", program.c_str());
    }
}

// ------------------------------------------------------------------ event loop

unsigned int CCApplication::runEventLoop(unsigned int maxFrames)
{
    unsigned int frames = 0;
    // A quit() made before this call is forgotten; only one made while the loop runs ends it.
    m_bQuit = false;
    while (!m_bQuit) {
        EAGLView* pView = EAGLView::sharedEGLView();
        if (pView) {
            pView->pollEvents();
            if (pView->isCloseRequested() || pView->isDisplayLost()) {
                break;
            }
        }
        // Catches a quit() made while the events were handled, before waiting for another frame.
        if (m_bQuit) {
            break;
        }
        // Clock and caller are fetched anew on each pass, since the previous frame may have
        // replaced or destroyed them.
        CCDirectorCaller* pCaller = CCDirectorCaller::existingDirectorCaller();
        CCFrameClock* pLink = pCaller ? pCaller->getDisplayLink() : nullptr;
        if (!pLink || !pLink->isValid()) {
            break;
        }
        // the window's frame is read while nothing is drawn
        CCGLContextLinux* pContext = pView ? pView->getContext() : nullptr;
        // Lending and taking back must stay paired around the wait, on the same context, so that
        // GL is back before poll() runs a frame.
        if (pContext) {
            pContext->lendGL();
        }
        pLink->getSource()->waitUntil(pLink->getNextFireTime());
        if (pContext) {
            pContext->takeBackGL();
        }
        // the frame may replace or destroy the clock and the caller
        if (pLink->poll()) {
            ++frames;
            // With maxFrames 0 this test never holds. After a frame that ran, the stop request is
            // not looked at until a pass whose poll() runs none.
            if (maxFrames && frames >= maxFrames) {
                break;
            }
        } else if (ccStopRequested()) {
            // the stop came while the next frame was awaited: the game ends
            // between frames, now rather than at that frame
            break;
        }
    }
    return frames;
}

NS_CC_END
