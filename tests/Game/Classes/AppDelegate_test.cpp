/*
 * Checks the client's application delegate piece by piece: the folder worked out from the start
 * script's path, calls into the script's Application table, the app id, and the element parsers
 * added to the shared libraries. No delegate object is made; its static functions are called
 * directly. They work on process-wide state, so tests that install a script engine remove it
 * again, and those that create parsers pop the autorelease pool at their end.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppDelegate.h"
#include "CCAALuaHandler.h"
#include "CCAnimation/Affecter/CCAAPlaySound.h"
#include "CCLLuaTableViewElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCMScriptComponent.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCModelManager.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCLuaEngine.h"
#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingScriptEngine.h"

USING_NS_CC;

TEST(AppDelegate, ResourceFolderIsTheStartScriptsFolderWithOneSlash)
{
    // Only a trailing "Application.lua" is cut off, and what separates it from the folder becomes
    // a single "/": "/a/b//Application.lua" gives "/a/b/". A path with another ending is kept
    // whole and gets a slash, so "/a/b/Start.lua" becomes "/a/b/Start.lua/", while an empty result
    // stays empty.
    const struct {
        const char* fullPath;
        const char* folder;
    } cases[] = {
        { "/a/b/Application.lua", "/a/b/" },
        { "/a/b//Application.lua", "/a/b/" },
        { "/a/b\\Application.lua", "/a/b/" },
        { "Application.lua", "" },
        { "/Application/game/Application.lua", "/Application/game/" },
        { "/a/b/Start.lua", "/a/b/Start.lua/" },
        { "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppDelegate::ResourceFolderOf(c.fullPath), c.folder) << c.fullPath;
    }
}

TEST(AppDelegate, ApplicationFunctionsRunAsScriptStringsOnTheCurrentEngine)
{
    // no engine: nothing happens
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
    AppDelegate::ExecuteApplicationFunction("applicationDidFinishLaunching");

    auto* engine = new stage2d_test::RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    AppDelegate::ExecuteApplicationFunction("x");
    AppDelegate::ExecuteApplicationFunction("applicationWillDestroyed");
    // A wrong count ends the test here, since the lines below index the first two calls.
    ASSERT_EQ(engine->count("executeString"), 2u);
    EXPECT_EQ(engine->callsNamed("executeString")[0].stringAt(0), "Application.x()");
    EXPECT_EQ(engine->callsNamed("executeString")[1].stringAt(0), "Application.applicationWillDestroyed()");
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
}

TEST(AppDelegate, TheAppIdIsTheLastOneSet)
{
    AppDelegate::SetAppId("pp");
    EXPECT_EQ(AppDelegate::GetAppId(), "pp");
    AppDelegate::SetAppId("x");
    AppDelegate::SetAppId("y");
    EXPECT_EQ(AppDelegate::GetAppId(), "y");
}

namespace {

int getAppIdFromScript(lua_State* L)
{
    std::string id = AppDelegate::GetAppId();
    lua_pushstring(L, id.c_str());
    return 1;
}

} // namespace

// Asked for before it is set, from a script it is a script error the game
// can catch; natively the program stops.
TEST(AppDelegate, AnAppIdAskedForBeforeOneIsSet)
{
    // An empty id counts as not set; this clears the "y" that the test above leaves in the static
    // id.
    AppDelegate::SetAppId("");
    CCLuaEngine* engine = CCLuaEngine::defaultEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    lua_State* L = engine->getStack()->getLuaState();
    lua_register(L, "GetAppId", getAppIdFromScript);
    {
        test::LogCapture log;
        // The error that pcall catches is put in a global, because the chunk's locals are gone by
        // the time the C++ side looks for it.
        engine->executeString("local ok, message = pcall(GetAppId) appIdError = message");
        EXPECT_FALSE(log.contains("Assert failed")) << log.joined();
    }
    lua_getglobal(L, "appIdError");
    // The text is copied before the pop, as the pointer from lua_tostring is only sure to be valid
    // while the value is on the stack.
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    EXPECT_NE(message.find("Game Init Must Call AppDelegate::SetAppId"), std::string::npos) << message;
    // With no script engine installed, the same call takes the native path and ends the process;
    // EXPECT_DEATH runs it in a child process, so the test itself goes on.
    CCScriptEngineManager::sharedManager()->removeScriptEngine();

    EXPECT_DEATH(AppDelegate::GetAppId(), "Game Init Must Call AppDelegate::SetAppId");
}

TEST(AppDelegate, TheTimeLineManagerKnowsTheClientsAffecterElements)
{
    AppDelegate::InitTimeLineManager();
    stage2d::extension::CCXmlElemParserLibrary* affecters =
        stage2d::extension::CCATimeLineManager::SharedManager()->GetAffecterElemParserLibrary();
    // The cast gives null both for a missing parser and for one of another type, so either fails
    // the check.
    EXPECT_NE(nullptr, dynamic_cast<stage2d::extension::CCAALuaHandlerElemParser*>(
                           affecters->CreateElemParser("LuaHandler")));
    EXPECT_NE(nullptr, dynamic_cast<stage2d::extension::CCAAPlaySoundElemParser*>(
                           affecters->CreateElemParser("PlaySound")));
    // The client's parsers must be added to the library without replacing what it already holds.
    EXPECT_NE(nullptr, affecters->CreateElemParser("Waves")) << "after the built-in ones";
    stage2d::CCPoolManager::sharedPoolManager()->pop();
}

TEST(AppDelegate, TheModelManagerKnowsTheClientsComponentElements)
{
    AppDelegate::InitModelManager();
    stage2d::extension::CCXmlElemParserLibrary* components =
        stage2d::extension::CCModelManager::SharedManager()->GetComponentElemParserLibrary();
    EXPECT_NE(nullptr, dynamic_cast<stage2d::extension::CCMUIComponentElemParser*>(components->CreateElemParser("UI")));
    EXPECT_NE(nullptr,
              dynamic_cast<stage2d::extension::CCMScriptComponentElemParser*>(components->CreateElemParser("Script")));
    stage2d::CCPoolManager::sharedPoolManager()->pop();
}

TEST(AppDelegate, TheLayoutLibraryKnowsTheScriptTableView)
{
    AppDelegate::InitScriptExtend();
    EXPECT_NE(nullptr, dynamic_cast<stage2d::extension::CCLLuaTableViewElemParser*>(
                           stage2d::extension::CCLNodeElemParserLibrary::SharedLibrary()->CreateElemParser(
                               "LuaTableView")));
    // The shared script extend is dropped so that it does not carry over into a later test.
    stage2d::extension::CCScriptExtend::PurgeSharedScriptExtend();
    stage2d::CCPoolManager::sharedPoolManager()->pop();
}
