// The program entry on Linux, standing in for the phone's: it sets the
// platform up from the command line and the settings, launches the
// application controller, runs the event loop (window events, frames,
// signals, due local notifications, the store kit's callbacks) and tears
// everything down in order.

#include "ClientEntry.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "AppController.h"
#include "AppDelegate.h"
#include "ClientPrograms.h"
#include "ClientSettings.h"
#include "ClientStop.h"
#include "CCDirector.h"
#include "CCLuaEngine.h"
#include "platform/linux/MGLocalNotificationCenter.h"
#include "MGSettings.h"
#include "platform/linux/PPStoreKit.h"
#include "cocoa/CCAutoreleasePool.h"
#include "lua.hpp"
#include "platform/CCApplication.h"
#include "platform/CCCommon.h"
#include "platform/CCDirectorHooks.h"
#include "platform/CCFileAccess.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileUtils.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/CCOutOfMemory.h"
#include "platform/linux/CCProcessMemory.h"
#include "platform/linux/CCStandardStreams.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCPngWriter.h"
#include "platform/linux/EAGLView.h"
#include "platform/CCPreferences.h"
#include "support/CCStartShortage.h"
#include "support/user_default/CCUserDefault.h"

USING_NS_CC;

namespace {

const char* const kProgram = "client";

void say(const std::string& message)
{
    const std::string line = std::string(kProgram) + ": " + message + "\n";
    ccWriteOwnOutput(STDERR_FILENO, line.data(), line.size());
}

int fail(const std::string& message)
{
    say(message);
    return 1;
}

// How long the programs the game runs are waited for at its end, all of
// them: one that has its end of file (its input closed, its output no
// longer read) ends within moments.
const double kProgramsEndSeconds = 1.0;

// The game has ended (its exit function returned, or os.exit): the client
// is gone within seconds whatever the programs it started do. The
// watchdog watches the end, and the programs are waited for a moment at
// most.
void endTheGame()
{
    ClientPrograms::gameEnded(kProgramsEndSeconds);
    ClientStop::gameEnded();
}

// The programs the game left running, named once they are known.
void sayWhatWasLeftRunning()
{
    const std::string named = ClientPrograms::leftRunningLine();
    if (!named.empty()) {
        say(named);
    }
}

// DISPLAY as the lines quote it
std::string displayName()
{
    return CCGLContextLinux::displayNameInLine(nullptr);
}

// The X server went away (it ended, or closed the connection), whenever
// that was: one line.
int failOnLostDisplay()
{
    return fail("lost the connection to the X display '" + displayName() + "'");
}

// A value for the option at argv[i]: "--name=value" or the next argument.
bool optionValue(const std::string& arg, const char* name, int argc, const char* const* argv, int* i,
                 std::string* value, bool* matched, std::string* error)
{
    const size_t len = strlen(name);
    if (arg.compare(0, len, name) != 0 || (arg.size() > len && arg[len] != '=')) {
        *matched = false;
        return true;
    }
    *matched = true;
    if (arg.size() > len) {
        *value = arg.substr(len + 1);
    } else if (*i + 1 < argc) {
        *value = argv[++*i];
    } else {
        *error = std::string(name) + " needs a value";
        return false;
    }
    if (value->empty()) {
        *error = std::string(name) + " needs a value that is not empty";
        return false;
    }
    return true;
}

// The frames of the window's last frame, kept for the screenshot.
struct FrameCapture {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;

    static void hook(EAGLView* pView, void* context)
    {
        FrameCapture* self = static_cast<FrameCapture*>(context);
        self->pixels = pView->readPixels();
        self->width = static_cast<int>(pView->getSurfaceSize().width);
        self->height = static_cast<int>(pView->getSurfaceSize().height);
    }
};

// Reads the start script that will run (a downloaded copy comes first) and
// compiles it without running it. One the system refused memory is read
// again once memory is back (the start waits, said).
CCStartStep checkStartScript(const std::string& gameFolder, std::string* error)
{
    std::string path = CCFileUtils::sharedFileUtils()->getWritablePath() + "Download/Application.lua";
    if (!ccIsRegularFile(path)) {
        path = gameFolder + "Application.lua";
    }
    return ccMakeAtStart("the start script", "the game cannot start", [&] {
        unsigned long size = 0;
        errno = 0;
        unsigned char* data = ccReadRegularFile(path, &size);
        if (!data) {
            *error = "cannot read the start script " + path;
            return errno == ENOMEM ? CCStartStep::kRefusedMemory : CCStartStep::kFailed;
        }
        lua_State* L = luaL_newstate();
        if (!L) {
            delete[] data;
            *error = "no memory for a script state";
            return CCStartStep::kRefusedMemory;
        }
        std::string chunkName = "@" + path;
        const int loaded = luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, chunkName.c_str());
        if (loaded != 0) {
            const char* message = lua_tostring(L, -1);
            *error = std::string("the start script does not load: ") + (message ? message : path);
        }
        lua_close(L);
        delete[] data;
        return loaded == 0            ? CCStartStep::kMade
               : loaded == LUA_ERRMEM ? CCStartStep::kRefusedMemory
                                      : CCStartStep::kFailed;
    });
}

// A start step that waited for memory did not get it: a stop that came
// meanwhile ends the client as a stop does, else the failure does.
int endAtAStopOr(const std::string& failure)
{
    if (!ccStopRequested()) {
        return fail(failure);
    }
    if (ClientStop::stopSignal()) {
        CCLog("%s: ending on signal %d", kProgram, ClientStop::stopSignal());
    }
    return 0;
}

// The screenshot's path made absolute against the current folder, so that
// the line saying where it went can be followed from anywhere.
std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/') {
        return path;
    }
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) {
        return path;
    }
    std::string absolute = std::string(cwd) + (cwd[strlen(cwd) - 1] == '/' ? "" : "/") + path;
    free(cwd);
    return absolute;
}

// Whether the screenshot can be written where asked, found out before the
// game runs rather than after: a temporary file is made beside it (as the
// write will) and removed again.
bool checkScreenshotPath(const std::string& path, std::string* error)
{
    int reason = 0;
    if (ccIsDirectory(path) || path.back() == '/') {
        reason = EISDIR;
    } else {
        CCAtomicFile probe;
        errno = 0;
        if (!probe.open(path)) {
            reason = errno != 0 ? errno : EIO;
        }
        probe.discard();
    }
    if (reason != 0) {
        *error = "cannot write the screenshot " + path + ": " + strerror(reason);
        return false;
    }
    return true;
}

// Local notifications that came due while the client was not running: the
// last one is what the player opened the game from.
AppLaunchOptions launchOptions()
{
    AppLaunchOptions options;
    std::vector<MGLocalNotification> due =
        MGLocalNotificationCenter::sharedCenter()->TakeDue(MGLocalNotificationCenter::Now());
    if (!due.empty()) {
        options.hasLocalNotification = true;
        options.localNotification = due.back();
    }
    return options;
}

void deliverDueNotifications(AppController* pController)
{
    std::vector<MGLocalNotification> due =
        MGLocalNotificationCenter::sharedCenter()->TakeDue(MGLocalNotificationCenter::Now());
    for (const MGLocalNotification& notification : due) {
        // (after a stop nothing more reaches the game)
        if (ccStopRequested()) {
            return;
        }
        CCLogDebug("local notification %d delivered: %s", notification.nid, notification.alertBody.c_str());
        pController->didReceiveLocalNotification(notification);
    }
}

// The game ends in order: a box still open hears its end ("ended", then
// "return") before the exit function or os.exit's writes, so that what the
// player typed is the game's, and no box opens again. After the stop cut
// the game short no script runs.
void endOpenEditing()
{
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView && !ccStopCut()) {
        pView->endEditing();
    }
}

// os.exit as the client ends the process: what the exit would write is
// written (the user defaults the game set since its last flush, unless a
// stop cut the game short, and the C streams its files and log lines are
// written through), what it would remove is
// removed (the temporaries of downloads under way), and the process ends
// with the status asked for, destroying nothing. The threads the engine and
// its libraries run (the watchdog, the window's, the network's, the sound's)
// go on using what they use until the end instead of meeting it destroyed
// by the exit.
int exitTheClient(lua_State* L)
{
    const int status = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
    endOpenEditing();
    endTheGame();
    ClientPrograms::closeAll();
    sayWhatWasLeftRunning();
    CCUserDefault::purgeSharedUserDefault();
    fflush(nullptr);
    ccRemoveOpenTemporaries();
    ccFinishOwnOutput();
    ccAwaitTerminalsAfterAStop();
    _exit(status);
}

int openClientExit(lua_State* L)
{
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, exitTheClient);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
    return 0;
}

} // namespace

std::string ClientUsage()
{
    return "Usage: client [options] GAME_FOLDER\n"
           "\n"
           "Runs the game in GAME_FOLDER: its start script Application.lua in the script\n"
           "host, drawn off-screen unless a window is asked for.\n"
           "\n"
           "Options:\n"
           "  --frames N         stop after N frames (default: run until the game ends\n"
           "                     itself, the window is closed, or SIGINT/SIGTERM/SIGHUP);\n"
           "                     off-screen, the frames then follow a fixed time line of\n"
           "                     one animation interval each\n"
           "  --screenshot FILE  write the last frame drawn as a PNG (default: none)\n"
           "  --window           draw into an X11 window; needs DISPLAY (default: off)\n"
           "  --open-url URL     after launching, hand URL to the game as the system does\n"
           "                     when another application opens it (default: none)\n"
           "  --set KEY=VALUE    replace one setting of ClientSettings.plist; repeatable\n"
           "                     (default: the settings files' values)\n"
           "  --verbose          show debug log lines in any build, and the scripts'\n"
           "                     print lines (default: off; debug builds always show\n"
           "                     debug log lines)\n"
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "Signals: SIGINT, SIGTERM and SIGHUP end the game in order where its state is\n"
           "whole, as closing the window does; a SIGINT a second or more after the first\n"
           "stop ends it at once (a later SIGTERM or SIGHUP never does); SIGUSR1 is a\n"
           "memory warning.\n"
           "Exit status: 0 on success, 1 when the game cannot start, its launch fails\n"
           "before a scene runs, the screenshot cannot be written, the window's X\n"
           "server is lost, the stop cuts the game's scripts or the game cannot move\n"
           "towards its end after a stop or its own end, 2 for a bad command line.\n";
}

bool ParseClientOptions(int argc, const char* const* argv, ClientOptions* pOptions, std::string* error)
{
    ClientOptions& options = *pOptions;
    bool haveFolder = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            if (haveFolder) {
                *error = "one game folder only: '" + arg + "' is one argument too many";
                return false;
            }
            if (arg.empty()) {
                *error = "the game folder is an empty name";
                return false;
            }
            options.gameFolder = arg;
            haveFolder = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            options.help = true;
            return true;
        }
        if (arg == "--version") {
            options.version = true;
            return true;
        }
        if (arg == "--window") {
            options.window = true;
            continue;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        std::string value;
        bool matched = false;
        if (!optionValue(arg, "--frames", argc, argv, &i, &value, &matched, error)) {
            return false;
        }
        if (matched) {
            char* end = nullptr;
            errno = 0;
            unsigned long long n = value[0] >= '0' && value[0] <= '9' ? strtoull(value.c_str(), &end, 10) : 0;
            if (!end || *end != '\0' || errno != 0 || n < 1 || n > UINT_MAX) {
                *error = "--frames takes a whole number of frames from 1 to " + std::to_string(UINT_MAX) +
                         ", not '" + value + "'";
                return false;
            }
            options.frames = static_cast<unsigned int>(n);
            continue;
        }
        if (!optionValue(arg, "--screenshot", argc, argv, &i, &value, &matched, error)) {
            return false;
        }
        if (matched) {
            options.screenshot = value;
            continue;
        }
        if (!optionValue(arg, "--open-url", argc, argv, &i, &value, &matched, error)) {
            return false;
        }
        if (matched) {
            options.openURL = value;
            continue;
        }
        if (!optionValue(arg, "--set", argc, argv, &i, &value, &matched, error)) {
            return false;
        }
        if (matched) {
            if (value.find('=') == std::string::npos || value[0] == '=') {
                *error = "--set takes KEY=VALUE, not '" + value + "'";
                return false;
            }
            options.settings.push_back(value);
            continue;
        }
        *error = "unknown option '" + arg + "'";
        return false;
    }
    if (!haveFolder) {
        *error = "no game folder given";
        return false;
    }
    return true;
}

int ClientMain(int argc, const char* const* argv, AppDelegate** ppApplication)
{
    // memory the process cannot get ends it with one plain line
    ccEndPlainlyWhenOutOfMemory(kProgram);
    ccReturnLargeBlocksToTheSystem();
    ClientOptions options;
    std::string error;
    if (!ParseClientOptions(argc, argv, &options, &error)) {
        fail(error + "\n(" + kProgram + " --help lists the options)");
        return 2;
    }
    if (options.help) {
        fputs(ClientUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        printf("%s (stage2d %s)\n", kProgram, stage2dVersion());
        return 0;
    }
    CCLogSetVerbose(options.verbose);

    // ---- the game folder stands in for the application bundle
    if (!ccIsDirectory(options.gameFolder)) {
        return fail("the game folder '" + options.gameFolder + "' " +
                    (access(options.gameFolder.c_str(), F_OK) == 0 ? "is not a folder" : "does not exist"));
    }
    char* resolved = realpath(options.gameFolder.c_str(), nullptr);
    if (!resolved) {
        return fail("cannot resolve the game folder '" + options.gameFolder + "': " + strerror(errno));
    }
    options.gameFolder = std::string(resolved) + (resolved[strlen(resolved) - 1] == '/' ? "" : "/");
    free(resolved);
    if (!ccIsRegularFile(options.gameFolder + "Application.lua")) {
        return fail("the game folder holds no start script: " + options.gameFolder + "Application.lua not found");
    }
    CCFileUtilsLinux::setResourceRootPath(options.gameFolder);
    (*ppApplication)->RegistLuaLib(openClientExit);
    (*ppApplication)->RegistLuaLib(ClientPrograms::open);
    ClientRunSettings settings;
    if (!LoadClientSettings(options, &settings, &error) || !CheckScriptMemoryLimit(**ppApplication, &error)) {
        return fail(error);
    }
    // From here on a stop is taken (one that came before was held until
    // now): before the start script it keeps the game from starting, and
    // the watchdog ends a start that cannot move after it (an X server that
    // does not answer), and an exit that cannot after the game's end.
    ClientStop& stop = ClientStop::forTheProcess(settings.stopGraceSeconds);
    const CCStartStep checked = checkStartScript(options.gameFolder, &error);
    if (checked != CCStartStep::kMade) {
        return checked == CCStartStep::kRefusedMemory ? endAtAStopOr(error) : fail(error);
    }
    if (!options.screenshot.empty()) {
        options.screenshot = absolutePath(options.screenshot);
        if (!checkScreenshotPath(options.screenshot, &error)) {
            return fail(error);
        }
    }

    // ---- the platform
    if (options.window) {
        const char* display = getenv("DISPLAY");
        if (!display || !*display) {
            return fail("--window needs an X display, and DISPLAY is not set");
        }
        // a server that refuses the connection says why
        if (!CCGLContextLinux::canOpenDisplay()) {
            if (CCGLContextLinux::displayLostWhileOpening()) {
                return failOnLostDisplay();
            }
            return fail("cannot open a window on the display '" + displayName() +
                        "': " + CCGLContextLinux::lastError());
        }
        EAGLView::setWindowRequested(true);
        std::string title = MGSettings::sharedSettings()->GetString(MGSettings::kBundleDisplayName);
        EAGLView::setWindowTitle(title.empty() ? "stage2d" : title.c_str());
    }
    // The GL library lists its drivers once, at its first call: a shortage
    // then would leave it none for the rest of the process. It is waited
    // out before anything is made (said); one that outlasts the start's
    // time ends the start here, with its reason, as a stop does.
    if (!CCGLContextLinux::awaitLibrary()) {
        return endAtAStopOr("the game cannot start: " + CCGLContextLinux::lastError());
    }
    // Off-screen with a frame count, time moves one animation interval a
    // frame without waiting, so a run draws the same frames on any machine.
    std::unique_ptr<CCManualClock> fixedClock;
    if (!options.window && options.frames > 0) {
        fixedClock.reset(new CCManualClock(1.0));
        CCManualClock* pClock = fixedClock.get();
        CCDirectorCaller::setClockSource(pClock);
        CCDirector::sharedDirector()->setClock([pClock](cc_timeval* now) {
            const double t = pClock->now();
            now->tv_sec = static_cast<long>(t);
            now->tv_usec = static_cast<long>((t - static_cast<double>(now->tv_sec)) * 1e6);
            return 0;
        });
    }
    FrameCapture capture;
    if (!options.screenshot.empty()) {
        EAGLView::setFrameHook(&FrameCapture::hook, &capture);
    }

    // ---- launch
    CCLog("%s: stage2d %s, game %s", kProgram, stage2dVersion(), options.gameFolder.c_str());
    // one running client saves in a folder: a second says so now, not at
    // its first flush
    CCPreferences::claimSaveFolder();
    std::unique_ptr<AppController> controller(new AppController());
    if (!controller->didFinishLaunchingWithOptions(launchOptions())) {
        EAGLView::setFrameHook(nullptr, nullptr);
        CCDirectorCaller::setClockSource(nullptr);
        if (CCGLContextLinux::displayLostWhileOpening()) {
            return failOnLostDisplay();
        }
        return fail("cannot open a window on the display '" + displayName() + "'");
    }
    // A launch that failed before any scene was run draws nothing: the run
    // goes on as asked, and ends as the failure it is. (One the stop cut
    // did not fail: the line says what the stop cut.)
    int launchStatus = 0;
    if (*ppApplication && (*ppApplication)->LaunchFailed() && CCDirector::sharedDirector()->getSceneStackSize() == 0) {
        launchStatus = fail("no scene is running because the launch failed");
    }
    if (!options.openURL.empty() && !ccStopRequested()) {
        bool taken = controller->openURL(options.openURL, "", "");
        CCLogDebug("the opened URL was %s", taken ? "taken" : "declined");
    }

    // ---- the event loop
    // From here to the end the main thread may wait in the GL driver for its
    // rasteriser's threads (a frame's flush, a texture deleted, the context's
    // end): their work is its moving, which a busy machine may starve for
    // seconds.
    CCStopAwaitThreads drawing(CCGLContextLinux::driverThreads());
    CCApplication* pApplication = CCApplication::sharedApplication();
    unsigned int frames = 0;
    stop.watchdog().setStage(ClientStopWatchdog::kFrames);
    for (;;) {
        // The game ends between frames: after a stop signal, or a stop asked
        // for otherwise (the window closed or lost), nothing more is
        // dispatched.
        if (ccStopRequested()) {
            if (ClientStop::stopSignal()) {
                CCLog("%s: ending on signal %d", kProgram, ClientStop::stopSignal());
            }
            break;
        }
        while (!ccStopRequested() && ClientStop::takeMemoryWarning()) {
            CCLog("%s: memory warning", kProgram);
            controller->applicationDidReceiveMemoryWarning();
        }
        deliverDueNotifications(controller.get());
        PPStoreKit::SharedKit()->DeliverPending();
        // window events, then one frame; none when the window was closed or
        // lost, or the game ended the director (or a stop came while the
        // frame was awaited: the loop's top ends the game)
        if (pApplication->runEventLoop(1) == 0) {
            if (ccStopRequested()) {
                continue;
            }
            break;
        }
        ccStopProgress();
        // A window's frame reaches its X server a little after the swap
        // (from the context's own thread): the line waits for it, as its
        // text says.
        EAGLView* pView = EAGLView::sharedEGLView();
        if (++frames == 1 && CCLogDebugEnabled() &&
            (!pView || !pView->getContext() || pView->getContext()->finishPresenting())) {
            CCLogDebug("first frame presented");
        }
        if (options.frames > 0 && frames >= options.frames) {
            break;
        }
    }

    // ---- teardown. The exit functions' room of processor time begins here,
    // whether or not a stop came: a stop that came before or comes while
    // they run cuts them once it is used. Unless the stop cut the game
    // short (then no script runs any more), a cut that came between frames
    // is lifted for them. The scripts that end the game get room above the
    // script memory limit too, so that the game's goodbye runs.
    const bool cutBeforeShutdown = ccStopCutShort();
    stop.watchdog().setStage(ClientStopWatchdog::kShutdown);
    ccStopProgress();
    ccBeginStopShutdown(settings.exitFunctionSeconds);
    ccLuaBeginShutdown();
    int status = launchStatus;
    // The X server went away (it ended, or closed the connection): the game
    // ends in order all the same, and says so once.
    EAGLView* pView = EAGLView::sharedEGLView();
    if (pView && pView->isDisplayLost()) {
        status = failOnLostDisplay();
    }
    if (!options.screenshot.empty()) {
        if (capture.pixels.empty()) {
            status = fail("no frame was drawn for the screenshot " + options.screenshot);
        } else if (!writePngRGBA(options.screenshot.c_str(), capture.pixels.data(), capture.width, capture.height,
                                 true)) {
            status = fail("cannot write the screenshot " + options.screenshot);
        } else {
            CCLog("%s: wrote %s after %u frames", kProgram, options.screenshot.c_str(), frames);
        }
        EAGLView::setFrameHook(nullptr, nullptr);
    }

    // The application object first, as at a phone's exit; each step of the
    // teardown is the shutdown moving. Once the game's exit function has
    // returned, the game has ended: what follows (the script host's close
    // among it) is watched as its end.
    controller->applicationWillTerminate();
    ccStopProgress();
    (*ppApplication)->RunExitFunction(endOpenEditing);
    ccStopProgress();
    endTheGame();
    delete *ppApplication;
    *ppApplication = nullptr;
    ccStopProgress();
    sayWhatWasLeftRunning();
    // what the stop cut, if anything: the game may not have saved what it
    // meant to
    const std::string cut = ClientStop::cutLine(cutBeforeShutdown, AppDelegate::ExitFunctionOutcome(),
                                                settings.stopGraceSeconds, settings.exitFunctionSeconds);
    if (!cut.empty()) {
        status = fail(cut);
    }
    controller.reset();
    if (ccDirectorHooks().mainLoop) {
        CCDirector* pDirector = CCDirector::sharedDirector();
        pDirector->end();
        pDirector->mainLoop();
    }
    ccStopProgress();
    CCDirectorCaller::destroy();
    CCDirectorCaller::setClockSource(nullptr);
    CCPoolManager::purgePoolManager();
    PPStoreKit::PurgeSharedKit();
    MGLocalNotificationCenter::purgeSharedCenter();
    MGSettings::purgeSharedSettings();
    return status;
}
