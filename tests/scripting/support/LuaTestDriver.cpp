// Runs one Lua test script in a real script host: the Lua engine installed
// as the engine's script engine, a director on the shared headless GL context
// with a 320 x 480 view showing the 640 x 960 design area, a clock that moves
// only when a test steps a frame, and the table "testkit" of native helpers
// (below) plus the runner of testkit.lua. The writable folder is one inside
// the run's scratch folder. Exit code 0 when every case passed.
//
//   lua_test_driver TESTKIT.lua SCRIPT.lua

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "CCDirector.h"
#include "CCLClassBindLua.h"
#include "CCLLuaTableViewElemParser.h"
#include "CCLReader/CCLClassBind.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaEngine.h"
#include "CCLuaScriptBind.h"
#include "CCLuaStack.h"
#include "CCMScriptComponent.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCModelManager.h"
#include "LuaExtensions.h"
#include "LuaNetTestkit.h"
#include "ShellTestkit.h"
#include "SweepTestkit.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "keypad_dispatcher/CCKeypadDelegate.h"
#include "kmath/mat4.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCApplication.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/CCFileAccess.h"
#include "platform/linux/CCAccelerometer.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/CCStandardStreams.h"
#include "platform/CCGL.h"
#include "platform/CCImage.h"
#include "platform/CCStopRequest.h"
#include "script_support/CCScriptSupport.h"
#include "support/GLTestFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"
#include "text_input_node/CCIMEDispatcher.h"
#include "touch_dispatcher/CCTouch.h"
#include "tolua_fix.h"

using namespace stage2d;

namespace {

class DriverApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// The GL view without a platform surface of its own.
class DriverView : public CCEGLView {
public:
    void swapBuffers() override {}
};

struct Driver {
    std::string driverPath;
    std::string testkitPath;
    std::string writablePath;
    DriverView view;
    CCManualClock frameClock;
    long long nowMicros = 1000LL * 1000000;
    std::vector<std::unique_ptr<TempDir>> tempDirs;
    std::vector<std::unique_ptr<kmMat4>> matrices;
    int guardsDestroyed = 0;
};

Driver* g_driver = nullptr;

// Whether the script is running: a native call that ends the process then
// fails the test instead of passing it with whatever status it exits with.
bool g_scriptRunning = false;

void endedDuringScript()
{
    if (g_scriptRunning) {
        static const char kMessage[] = "the process was ended while the test script ran\n";
        fwrite(kMessage, 1, sizeof(kMessage) - 1, stderr);
        fflush(stdout);
        fflush(stderr);
        std::_Exit(4);
    }
}

CCLuaStack* stack()
{
    return CCLuaEngine::defaultEngine()->getStack();
}

// testkit.stackExecuteString(code) -> result, change of the stack's height
int testkit_stackExecuteString(lua_State* L)
{
    std::string code = luaL_checkstring(L, 1);
    lua_settop(L, 0);
    int before = lua_gettop(L);
    int result = stack()->executeString(code.c_str());
    int after = lua_gettop(L);
    lua_pushinteger(L, result);
    lua_pushinteger(L, after - before);
    return 2;
}

// testkit.stackExecuteGlobalFunction(name) -> result, change of height
int testkit_stackExecuteGlobalFunction(lua_State* L)
{
    std::string name = luaL_checkstring(L, 1);
    lua_settop(L, 0);
    int result = stack()->executeGlobalFunction(name.c_str());
    int after = lua_gettop(L);
    lua_pushinteger(L, result);
    lua_pushinteger(L, after);
    return 2;
}

// testkit.stackExecuteScriptFile(path) -> result, change of height (the
// chunk's results stay, as for the engine's start file)
int testkit_stackExecuteScriptFile(lua_State* L)
{
    std::string path = luaL_checkstring(L, 1);
    lua_settop(L, 0);
    int result = stack()->executeScriptFile(path.c_str());
    int after = lua_gettop(L);
    lua_settop(L, 0);
    lua_pushinteger(L, result);
    lua_pushinteger(L, after);
    return 2;
}

// testkit.engineExecuteString(code) -> result
int testkit_engineExecuteString(lua_State* L)
{
    std::string code = luaL_checkstring(L, 1);
    int result = CCLuaEngine::defaultEngine()->executeString(code.c_str());
    lua_pushinteger(L, result);
    return 1;
}

// testkit.engineExecuteGlobalFunction(name) -> result
int testkit_engineExecuteGlobalFunction(lua_State* L)
{
    std::string name = luaL_checkstring(L, 1);
    int result = CCLuaEngine::defaultEngine()->executeGlobalFunction(name.c_str());
    lua_pushinteger(L, result);
    return 1;
}

// testkit.drain(): the frame's autorelease pool lets go of its objects.
int testkit_drain(lua_State*)
{
    CCPoolManager::sharedPoolManager()->pop();
    return 0;
}

// testkit.frame([dt]): moves the time on and runs one main loop.
int testkit_frame(lua_State* L)
{
    double dt = luaL_optnumber(L, 1, 1.0 / 60);
    lua_settop(L, 0);
    g_driver->nowMicros += static_cast<long long>(dt * 1e6 + 0.5);
    CCDirector::sharedDirector()->mainLoop();
    return 0;
}

// testkit.runScene(scene): makes it the running scene.
int testkit_runScene(lua_State* L)
{
    CCScene* scene = static_cast<CCScene*>(tolua_tousertype(L, 1, nullptr));
    luaL_argcheck(L, scene != nullptr, 1, "a scene");
    lua_settop(L, 0);
    CCDirector* director = CCDirector::sharedDirector();
    if (director->getRunningScene()) {
        director->replaceScene(scene);
    } else {
        director->runWithScene(scene);
    }
    director->mainLoop();
    return 0;
}

// testkit.touch(phase, {id, x, y, ...}): platform touches in surface pixels
// (the view is 320 x 480) through the GL view; phase "began", "moved",
// "ended" or "cancelled".
int testkit_touch(lua_State* L)
{
    std::string phase = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    int count = static_cast<int>(lua_objlen(L, 2) / 3);
    std::vector<int> ids(count);
    std::vector<float> xs(count), ys(count);
    for (int i = 0; i < count; ++i) {
        lua_rawgeti(L, 2, 3 * i + 1);
        lua_rawgeti(L, 2, 3 * i + 2);
        lua_rawgeti(L, 2, 3 * i + 3);
        ids[i] = static_cast<int>(lua_tointeger(L, -3));
        xs[i] = static_cast<float>(lua_tonumber(L, -2));
        ys[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 3);
    }
    lua_settop(L, 0);
    CCEGLViewProtocol* view = &g_driver->view;
    if (phase == "began") {
        view->handleTouchesBegin(count, ids.data(), xs.data(), ys.data());
    } else if (phase == "moved") {
        view->handleTouchesMove(count, ids.data(), xs.data(), ys.data());
    } else if (phase == "ended") {
        view->handleTouchesEnd(count, ids.data(), xs.data(), ys.data());
    } else {
        view->handleTouchesCancel(count, ids.data(), xs.data(), ys.data());
    }
    return 0;
}

// testkit.keypad(key): 1 back, 2 menu, through the director's keypad
// dispatcher, as the window's keys reach it.
int testkit_keypad(lua_State* L)
{
    int key = static_cast<int>(luaL_checkinteger(L, 1));
    lua_settop(L, 0);
    CCDirector::sharedDirector()->getKeypadDispatcher()->dispatchKeypadMSG(static_cast<ccKeypadMSGType>(key));
    return 0;
}

// testkit.accelerate(x, y, z, timestamp): one sensor sample.
int testkit_accelerate(lua_State* L)
{
    double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2), z = luaL_checknumber(L, 3);
    double t = luaL_checknumber(L, 4);
    lua_settop(L, 0);
    AccelerometerDispatcher::sharedAccelerometerDispather()->accelerometerDidAccelerate(x, y, z, t);
    return 0;
}

// testkit.tempdir() -> a fresh folder ending in "/", removed at exit.
int testkit_tempdir(lua_State* L)
{
    g_driver->tempDirs.emplace_back(new TempDir());
    lua_pushstring(L, g_driver->tempDirs.back()->path().c_str());
    return 1;
}

// testkit.writefile(path, bytes): makes the parent folders.
int testkit_writefile(lua_State* L)
{
    size_t length = 0;
    std::string path = luaL_checkstring(L, 1);
    const char* data = luaL_checklstring(L, 2, &length);
    size_t slash = path.rfind('/');
    bool ok = (slash == std::string::npos || slash == 0 || ccMakeDirectories(path.substr(0, slash))) &&
              ccWriteFileAtomically(path, data, length);
    lua_pushboolean(L, ok);
    return 1;
}

// testkit.writezip(path, {{name, contents}, ...}) -> boolean: an archive of
// the entries in order (a name ending in "/" is a folder entry).
int testkit_writezip(lua_State* L)
{
    const std::string path = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; ; ++i) {
        lua_rawgeti(L, 2, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        luaL_checktype(L, -1, LUA_TTABLE);
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        size_t length = 0;
        const char* name = lua_tostring(L, -2);
        const char* contents = lua_tolstring(L, -1, &length);
        if (!name || !contents) {
            return luaL_error(L, "writezip: entry %d is not {name, contents}", i);
        }
        entries.emplace_back(name, std::string(contents, length));
        lua_pop(L, 3);
    }
    lua_pushboolean(L, test::writeZip(path, entries));
    return 1;
}

// testkit.exists(path) -> boolean
int testkit_exists(lua_State* L)
{
    lua_pushboolean(L, TempDir::exists(luaL_checkstring(L, 1)));
    return 1;
}

// Counts its destruction: shows which native frames were unwound.
struct Guard {
    ~Guard() { ++g_driver->guardsDestroyed; }
};

// testkit.nativeAssert(message): fails an engine assertion inside this
// native function, with a guard object alive in its frame.
int testkit_nativeAssert(lua_State* L)
{
    std::string message = luaL_checkstring(L, 1);
    Guard guard;
    CCScriptAssert(false, message.c_str());
    return 0;
}

// testkit.nativeThrow(): lets a C++ exception that is no script error out
// of this native function, as native code may.
int testkit_nativeThrow(lua_State*)
{
    throw std::runtime_error("not a script error");
}

// testkit.guardsDestroyed() -> count
int testkit_guardsDestroyed(lua_State* L)
{
    lua_pushinteger(L, g_driver->guardsDestroyed);
    return 1;
}

// testkit.callDepth() -> script calls the stack is inside
int testkit_callDepth(lua_State* L)
{
    lua_pushinteger(L, stack()->getCallDepth());
    return 1;
}

// testkit.matrix() -> a fresh zeroed kmMat4 (scripts cannot make one), kept
// until exit.
int testkit_matrix(lua_State* L)
{
    g_driver->matrices.emplace_back(new kmMat4());
    tolua_pushusertype(L, g_driver->matrices.back().get(), "kmMat4");
    return 1;
}

// testkit.readPixels(x, y, w, h) -> the surface's pixels in that rectangle
// (surface pixels, origin at the bottom left), RGBA, row by row from the
// bottom.
int testkit_readPixels(lua_State* L)
{
    int x = static_cast<int>(luaL_checkinteger(L, 1)), y = static_cast<int>(luaL_checkinteger(L, 2));
    int w = static_cast<int>(luaL_checkinteger(L, 3)), h = static_cast<int>(luaL_checkinteger(L, 4));
    luaL_argcheck(L, w > 0 && h > 0 && w <= 4096 && h <= 4096, 3, "a size of 1 to 4096");
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    lua_pushlstring(L, reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return 1;
}

// testkit.insertText(text): keyboard input to whoever holds the keyboard.
int testkit_insertText(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string copy(text, length);
    lua_settop(L, 0);
    CCIMEDispatcher::sharedDispatcher()->dispatchInsertText(copy.c_str(), static_cast<int>(copy.size()));
    return 0;
}

// testkit.newTouch() -> a fresh CCTouch (autoreleased), as touch handlers
// get them.
int testkit_newTouch(lua_State* L)
{
    CCTouch* touch = new CCTouch();
    touch->autorelease();
    toluafix_pushccobject(L, touch, "CCTouch");
    return 1;
}

// testkit.writePNG(path, w, h, r, g, b, a) -> whether a w x h PNG of that
// one colour was written (for sprites, tilesets and backgrounds).
int testkit_writePNG(lua_State* L)
{
    std::string path = luaL_checkstring(L, 1);
    int w = static_cast<int>(luaL_checkinteger(L, 2)), h = static_cast<int>(luaL_checkinteger(L, 3));
    luaL_argcheck(L, w > 0 && h > 0 && w <= 1024 && h <= 1024, 2, "a size of 1 to 1024");
    unsigned char colour[4];
    for (int i = 0; i < 4; ++i) {
        colour[i] = static_cast<unsigned char>(luaL_checkinteger(L, 4 + i));
    }
    lua_settop(L, 0);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = colour[i % 4];
    }
    CCImage image;
    bool ok = image.initWithImageData(pixels.data(), static_cast<int>(pixels.size()), CCImage::kFmtRawData, w, h) &&
              image.saveToFile(path.c_str(), false);
    lua_pushboolean(L, ok);
    return 1;
}

// testkit.openExtensions() -> the opener's result, change of the stack's
// height: opens the extension library (again) on the script state, as the
// client's start-up does.
int testkit_openExtensions(lua_State* L)
{
    int before = lua_gettop(L);
    int result = tolua_Extensions_open(L);
    int after = lua_gettop(L);
    lua_pushinteger(L, result);
    lua_pushinteger(L, after - before);
    return 2;
}

// testkit.spawn(script[, closed[, env]]) -> exit code of a fresh driver (a
// new process: new engine, new Lua state) running the script with this
// one's writable folder; with `closed`, started with its standard input,
// output and error closed; `env`, a table of names and values, changes its
// environment.
int testkit_spawn(lua_State* L)
{
    std::string script = boost::filesystem::absolute(luaL_checkstring(L, 1)).string();
    const bool closed = lua_toboolean(L, 2) != 0;
    // inherited by the child, and the value this driver runs with anyway
    setenv("STAGE2D_TEST_WRITABLE", g_driver->writablePath.c_str(), 1);
    // the changes for the child, put back after
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved;
    if (lua_istable(L, 3)) {
        for (lua_pushnil(L); lua_next(L, 3); lua_pop(L, 1)) {
            const std::string name = luaL_checkstring(L, -2);
            const char* before = getenv(name.c_str());
            saved.emplace_back(name, before ? std::make_unique<std::string>(before) : nullptr);
            setenv(name.c_str(), luaL_checkstring(L, -1), 1);
        }
    }
    std::vector<std::string> argv = { g_driver->driverPath, g_driver->testkitPath, script };
    std::vector<char*> a;
    for (std::string& arg : argv) {
        a.push_back(&arg[0]);
    }
    a.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (closed) {
        for (int fd = 0; fd <= 2; ++fd) {
            posix_spawn_file_actions_addclose(&files, fd);
        }
    }
    // (spawned, not forked: this process is a large sanitized one)
    pid_t child = -1;
    int code = -1;
    int status = 0;
    if (posix_spawn(&child, a[0], &files, nullptr, a.data(), environ) == 0 && waitpid(child, &status, 0) == child) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&files);
    for (const auto& entry : saved) {
        if (entry.second) {
            setenv(entry.first.c_str(), entry.second->c_str(), 1);
        } else {
            unsetenv(entry.first.c_str());
        }
    }
    lua_pushinteger(L, code);
    return 1;
}

// testkit.scriptMemoryLimit(bytes[, setting]): the script state may hold
// `bytes` more than it holds now (after a full collection), as under the
// client's ScriptMemoryLimit, raised by the setting named; nil: no limit.
int testkit_scriptMemoryLimit(lua_State* L)
{
    CCLuaAllocator* allocator = stack()->getAllocator();
    if (lua_isnoneornil(L, 1)) {
        allocator->setLimit(0);
        return 0;
    }
    const lua_Number more = luaL_checknumber(L, 1);
    // the allocator keeps the name: the driver's for good
    static std::set<std::string> s_settings;
    const char* setting = lua_isnoneornil(L, 2) ? nullptr : s_settings.insert(luaL_checkstring(L, 2)).first->c_str();
    lua_gc(L, LUA_GCCOLLECT, 0);
    allocator->setLimit(allocator->usage().total() + static_cast<size_t>(more), setting);
    return 0;
}

// testkit.logged(fn) -> the engine's log lines while fn runs (its errors
// propagate after the capture ends).
int testkit_logged(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    std::vector<std::string> lines;
    int status;
    {
        test::LogCapture capture;
        status = lua_pcall(L, lua_gettop(L) - 1, 0, 0);
        lines = capture.all();
    }
    if (status != 0) {
        return lua_error(L);
    }
    lua_createtable(L, static_cast<int>(lines.size()), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        lua_pushstring(L, lines[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// testkit.verbose(on): verbose logging on or off, as the client's --verbose.
int testkit_verbose(lua_State* L)
{
    CCLogSetVerbose(lua_toboolean(L, 1) != 0);
    return 0;
}

// testkit.installedHook([thread]) -> whether the thread has a hook at all
// (the scripts' own or the stop's), its mask and count as Lua holds them
int testkit_installedHook(lua_State* L)
{
    lua_State* thread = lua_isthread(L, 1) ? lua_tothread(L, 1) : L;
    lua_pushboolean(L, lua_gethook(thread) != nullptr);
    lua_pushinteger(L, lua_gethookmask(thread));
    lua_pushinteger(L, lua_gethookcount(thread));
    return 3;
}

// testkit.requestStop(): a stop asked for, which does not cut (its grace is
// an hour): scripts run on to their end.
int testkit_requestStop(lua_State*)
{
    ccInstallStopHandling(3600);
    ccRequestStop();
    return 0;
}

// testkit.forgetStop(): the stop is gone again.
int testkit_forgetStop(lua_State*)
{
    ccClearStopRequest();
    return 0;
}

// testkit.cleanup(): between cases.
int testkit_cleanup(lua_State*)
{
    CCPoolManager::sharedPoolManager()->pop();
    return 0;
}

const luaL_Reg kTestkit[] = {
    {"stackExecuteString", testkit_stackExecuteString},
    {"stackExecuteGlobalFunction", testkit_stackExecuteGlobalFunction},
    {"stackExecuteScriptFile", testkit_stackExecuteScriptFile},
    {"engineExecuteString", testkit_engineExecuteString},
    {"engineExecuteGlobalFunction", testkit_engineExecuteGlobalFunction},
    {"drain", testkit_drain},
    {"frame", testkit_frame},
    {"runScene", testkit_runScene},
    {"touch", testkit_touch},
    {"keypad", testkit_keypad},
    {"accelerate", testkit_accelerate},
    {"tempdir", testkit_tempdir},
    {"writefile", testkit_writefile},
    {"writezip", testkit_writezip},
    {"exists", testkit_exists},
    {"nativeAssert", testkit_nativeAssert},
    {"nativeThrow", testkit_nativeThrow},
    {"guardsDestroyed", testkit_guardsDestroyed},
    {"callDepth", testkit_callDepth},
    {"matrix", testkit_matrix},
    {"readPixels", testkit_readPixels},
    {"insertText", testkit_insertText},
    {"newTouch", testkit_newTouch},
    {"writePNG", testkit_writePNG},
    {"openExtensions", testkit_openExtensions},
    {"cleanup", testkit_cleanup},
    {"spawn", testkit_spawn},
    {"logged", testkit_logged},
    {"scriptMemoryLimit", testkit_scriptMemoryLimit},
    {"verbose", testkit_verbose},
    {"installedHook", testkit_installedHook},
    {"requestStop", testkit_requestStop},
    {"forgetStop", testkit_forgetStop},
    {nullptr, nullptr},
};

} // namespace

int main(int argc, char** argv)
{
    ccOpenClosedStandardStreams();
    if (argc != 3) {
        fprintf(stderr, "usage: %s TESTKIT.lua SCRIPT.lua\n", argv[0]);
        return 2;
    }
    Driver driver;
    g_driver = &driver;

    // Scripts run in a folder of their own: a relative name a test gets
    // wrong cannot reach the source tree.
    std::string testkitPath = boost::filesystem::absolute(argv[1]).string();
    std::string scriptPath = boost::filesystem::absolute(argv[2]).string();
    driver.driverPath = boost::filesystem::canonical("/proc/self/exe").string();
    driver.testkitPath = testkitPath;
    TempDir workDir;
    boost::system::error_code ec;
    boost::filesystem::current_path(workDir.path(), ec);
    if (ec) {
        fprintf(stderr, "cannot enter %s\n", workDir.path().c_str());
        return 2;
    }

    // The writable folder (user defaults, saved files) is the test's own,
    // or the one a spawning driver hands down.
    const char* inherited = getenv("STAGE2D_TEST_WRITABLE");
    driver.writablePath = inherited && *inherited ? inherited : workDir.path() + "writable/";
    CCFileUtilsLinux::setWritablePathOverride(driver.writablePath);

    test::sharedGLContext();
    DriverApplication application;
    CCDirectorCaller::setClockSource(&driver.frameClock);
    CCDirector* director = CCDirector::sharedDirector();
    director->setClock([](cc_timeval* now) {
        now->tv_sec = g_driver->nowMicros / 1000000;
        now->tv_usec = g_driver->nowMicros % 1000000;
        return 0;
    });
    driver.view.setFrameSize(320, 480);
    {
        test::LogCapture quiet; // the GPU report
        director->setOpenGLView(&driver.view);
    }
    driver.view.setDesignResolutionSize(640, 960, kResolutionShowAll);

    // The script host's start-up: the client's libraries after the engine's,
    // the script extension, the class-bind factory, the script table view's
    // layout element and the model components. A script whose first line is
    // "-- driver: Stage2d only" sees the engine library alone (what it
    // registers before later libraries register over it).
    bool stage2dOnly = false;
    {
        std::ifstream script(scriptPath);
        std::string firstLine;
        std::getline(script, firstLine);
        stage2dOnly = firstLine.find("-- driver: Stage2d only") == 0;
    }
    CCLuaEngine* engine = CCLuaEngine::defaultEngine();
    lua_State* L = engine->getStack()->getLuaState();
    if (!stage2dOnly) {
        stage2d_test::openClientLuaLibraries(L);
    }
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    extension::CCScriptExtend::InitSharedScriptExtend(extension::CCLuaScriptExtend::Create());
    extension::CCLClassBindLibrary::SharedLibrary()->RegistScriptClassBindFactory(
        extension::CCLClassBindLuaFactory::Create());
    extension::CCLNodeElemParserLibrary::SharedLibrary()->RegistElemParserFactory(
        "LuaTableView", extension::CCLLuaTableViewElemParserFactory::Create());
    extension::CCXmlElemParserLibrary* components =
        extension::CCModelManager::SharedManager()->GetComponentElemParserLibrary();
    components->RegistElemParserFactory("UI", extension::CCMUIComponentElemParserFactory::Create());
    components->RegistElemParserFactory("Script", extension::CCMScriptComponentElemParserFactory::Create());
    luaL_register(L, "testkit", kTestkit);
    stage2d_test::registerShellTestkit(L);
    stage2d_test::registerSweepTestkit(L);
    lua_pop(L, 1);
    stage2d_test::openNetTestkit(L);

    int failed = 1;
    if (luaL_dofile(L, testkitPath.c_str()) != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
    } else {
        // run inside a script call of the stack, as the client's scripts run
        lua_settop(L, 0);
        lua_getglobal(L, "testkit");
        lua_getfield(L, -1, "run");
        lua_remove(L, -2);
        lua_pushstring(L, scriptPath.c_str());
        g_scriptRunning = true;
        atexit(endedDuringScript);
        engine->getStack()->executeFunction(1);
        g_scriptRunning = false;
        engine->getStack()->clean();

        lua_getglobal(L, "testkit");
        lua_getfield(L, -1, "summary");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "failed");
            failed = static_cast<int>(lua_tointeger(L, -1));
        } else {
            fprintf(stderr, "the runner stopped before its summary\n");
        }
        lua_settop(L, 0);
    }

    stage2d_test::closeNetTestkit();
    director->end();
    director->mainLoop();
    extension::CCModelManager::PurgeSharedManager();
    extension::CCNodeManager::PurgeSharedManager();
    stage2d_test::purgeShell();
    extension::CCScriptExtend::PurgeSharedScriptExtend();
    CCScriptEngineManager::purgeSharedManager();
    extension::CCLClassBindLibrary::PurgeSharedLibrary();
    extension::CCLNodeElemParserLibrary::PurgeSharedLibrary();
    CCDirectorCaller::destroy();
    CCDirectorCaller::setClockSource(nullptr);
    CCPoolManager::purgePoolManager();
    CCFileUtilsLinux::setWritablePathOverride("");
    g_driver = nullptr;
    return failed == 0 ? 0 : 1;
}
