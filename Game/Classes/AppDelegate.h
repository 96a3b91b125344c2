#ifndef MOBILEGAME_GAME_APPDELEGATE_H
#define MOBILEGAME_GAME_APPDELEGATE_H

#include <cstddef>
#include <string>
#include <vector>

#include "platform/CCApplication.h"

struct lua_State;

// The game's application object: wires the client together when launching
// has finished (the view, the script host with every library, the search
// paths), runs "Application.lua" and calls the functions of its global table
// `Application` through the life cycle. Destroying it tells the scripts and
// purges the other subsystems' managers in a fixed order.
class AppDelegate : public stage2d::CCApplication {
public:
    typedef int (*LuaLibOpener)(lua_State*);
    // A script library as the client opens it.
    struct LuaLibrary {
        const char* name;
        LuaLibOpener open;
    };

    // The design resolution, shown whole (show-all).
    static const float kDesignWidth;
    static const float kDesignHeight;

    // The analytics service's and the game-analytics kit's application ids,
    // given at launch. Settings of the client, never part of the program.
    static std::string DATAEYE_APPID;
    static std::string GAME_ANALYTICS_APPID;
    // The most the script state may hold, in bytes (0: no limit), given at
    // launch: past it the scripts run out of memory as on a device that has
    // no more.
    static size_t SCRIPT_MEMORY_LIMIT;

    AppDelegate();
    virtual ~AppDelegate();

    // The start-up sequence; true.
    virtual bool applicationDidFinishLaunching() override;
    // Stops the animation, then tells the scripts.
    virtual void applicationDidEnterBackground() override;
    // Starts the animation, then tells the scripts.
    virtual void applicationWillEnterForeground() override;

    // Resource folder, search paths and the scripts' path globals.
    virtual void InitResourcePath();

    // Opens the script libraries (the registered openers last) and makes
    // the Lua engine the engine's script engine.
    void InitLuaEngine();
    // The libraries every client opens after the engine's, in their order:
    // Extensions, MGLib, SystemLib, MGDataEyeLib, GameBaseLib.
    static const std::vector<LuaLibrary>& BuiltInLuaLibraries();
    static void OpenBuiltInLuaLibraries(lua_State* L);
    // Opens the built-in libraries, then the registered ones, each
    // protected: 0, or the status of the first that did not open (its error
    // left on top of the stack; the rest are not tried).
    int OpenLuaLibraries(lua_State* L) const;
    // Whether the script libraries open within `limit` bytes of script
    // memory, tried in a script state of its own as InitLuaEngine opens them.
    bool LuaLibrariesFit(size_t limit) const;
    static void InitTimeLineManager();
    static void InitModelManager();
    static void InitScriptExtend();

    // Runs "Application.<name>()" on the current script engine, if any.
    // False when the Lua engine's call raised an error (which the script
    // host reports); true otherwise.
    static bool ExecuteApplicationFunction(const char* pszName);

    // Whether the start script or applicationDidFinishLaunching of the
    // scripts raised an error during the launch.
    bool LaunchFailed() const { return m_bLaunchFailed; }
    // What became of the game's exit function, which the destructor runs
    // unless RunExitFunction did: not run (yet, or at all), run to its end,
    // or cut by the stop (its time was up, or a second stop came): the game
    // may not have saved what it meant to.
    enum ExitFunction { kExitFunctionNotRun, kExitFunctionRan, kExitFunctionCut };
    static ExitFunction ExitFunctionOutcome() { return s_exitFunction; }
    // Runs the game's exit function, once, ahead of the rest of the
    // destructor's teardown (the managers, the script host's close): the
    // client watches what comes after it as the game's end. What the build
    // ends before the game is told (EndBeforeExitFunction) goes first, then
    // `endFirst` when given, as the exit function's own start: the script
    // handlers the game's end sets off (an open edit box's), which run and
    // are cut as the exit function is.
    void RunExitFunction(void (*endFirst)() = nullptr);

    // Called by InitLuaEngine after the built-in libraries, in the order of
    // registration; register before launching finishes.
    void RegistLuaLib(LuaLibOpener opener);

    // The game's application identifier. Asking before one is set is an
    // error: from a script it raises a script error, otherwise the program
    // stops.
    static void SetAppId(const std::string& appId);
    static std::string GetAppId();
    static bool HasAppId() { return !s_appId.empty(); }
    // The assertion's message when there is none.
    static const char* const kAppIdMissing;

    // The folder of a start script's full path: the text before the last
    // "Application", without trailing separators, then one "/" (nothing
    // when no text is left).
    static std::string ResourceFolderOf(const std::string& fullPath);

protected:
    // What the build ends before the game's exit function runs, whether
    // the exit function runs or not; once. Nothing here.
    virtual void EndBeforeExitFunction() {}

private:
    std::vector<LuaLibOpener> m_vecLuaLibs;
    bool m_bLaunchFailed;
    // a stop came before the start script would have run: it did not
    bool m_bStoppedBeforeStart;
    // the stop cut the start script or the launch function
    bool m_bLaunchCut;
    bool m_bExitFunctionDone = false;

    static std::string s_appId;
    static ExitFunction s_exitFunction;
};

#endif
