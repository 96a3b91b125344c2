#include "AppDelegate.h"

#include "CCAALuaHandler.h"
#include "CCAnimation/Affecter/CCAAPlaySound.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCDirector.h"
#include "CCExtCore/CCScriptBind.h"
#include "CCExtCore/CCValue.h"
#include "CCLClassBindLua.h"
#include "CCLLuaTableViewElemParser.h"
#include "CCLReader/CCLClassBind.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaEngine.h"
#include "CCLuaHelper.h"
#include "CCLuaScriptBind.h"
#include "CCMScriptComponent.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCModelManager.h"
#include "LuaExtensions.h"
#include "LuaGameBaseLib.h"
#include "LuaMGDataEyeLib.h"
#include "LuaMGLib.h"
#include "LuaSystemLib.h"
#include "MGDataEye.h"
#include "MGNetManager.h"
#include "MGSettings.h"
#include "SimpleAudioEngine.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/CCFileUtils.h"
#include "platform/CCStopRequest.h"
#include "script_support/CCScriptSupport.h"

USING_NS_CC;
using namespace stage2d::extension;

const float AppDelegate::kDesignWidth = 640;
const float AppDelegate::kDesignHeight = 960;

std::string AppDelegate::DATAEYE_APPID;
std::string AppDelegate::GAME_ANALYTICS_APPID;
size_t AppDelegate::SCRIPT_MEMORY_LIMIT = 0;
std::string AppDelegate::s_appId;
AppDelegate::ExitFunction AppDelegate::s_exitFunction = AppDelegate::kExitFunctionNotRun;
const char* const AppDelegate::kAppIdMissing = "Game Init Must Call AppDelegate::SetAppId";

AppDelegate::AppDelegate()
    : m_bLaunchFailed(false)
    , m_bStoppedBeforeStart(false)
    , m_bLaunchCut(false)
{
}

AppDelegate::~AppDelegate()
{
    CCLogDebug("stage2d: deallocing AppDelegate %p", static_cast<void*>(this));
    RunExitFunction();

    // The managers, in this order.
    MGDataEye::purgeAll();
    CCModelManager::PurgeSharedManager();
    CCATimeLineManager::PurgeSharedManager();
    CCNodeManager::PurgeSharedManager();
    CCValueManager::PurgeSharedManager();
    MGNetManager::PurgeSharedManager();
    CCScriptExtend::PurgeSharedScriptExtend();
    // closes the Lua state
    CCScriptEngineManager::purgeSharedManager();
    CCLClassBindLibrary::PurgeSharedLibrary();
    CCLNodeElemParserLibrary::PurgeSharedLibrary();
    StageAudio::SimpleAudioEngine::end();
}

void AppDelegate::RunExitFunction(void (*endFirst)())
{
    if (m_bExitFunctionDone) {
        return;
    }
    m_bExitFunctionDone = true;
    EndBeforeExitFunction();
    // The launch and the exit function come in pairs: a game a stop kept
    // from starting, or whose launch the stop cut, has none to run; after
    // the stop cut the game short no script runs at all. An exit function
    // that does not return because the cut came is the stop's.
    if (!m_bStoppedBeforeStart && !m_bLaunchCut && !ccStopCut()) {
        if (endFirst) {
            endFirst();
        }
        const bool returned = !ccStopCut() && ExecuteApplicationFunction("applicationWillDestroyed");
        s_exitFunction = !returned && ccStopCut() ? kExitFunctionCut : kExitFunctionRan;
    }
}

bool AppDelegate::applicationDidFinishLaunching()
{
    CCDirector* pDirector = CCDirector::sharedDirector();
    CCEGLView* pView = CCEGLView::sharedOpenGLView();
    pDirector->setOpenGLView(pView);
    pView->setDesignResolutionSize(kDesignWidth, kDesignHeight, kResolutionShowAll);

    InitLuaEngine();
    InitTimeLineManager();
    InitModelManager();
    InitScriptExtend();
    InitResourcePath();

    // Found through the search paths, so a downloaded copy wins. A script
    // error is the script host's to report; the start goes on, and the
    // shell learns that the launch failed. A stop that comes while the
    // start script or the launch function runs lets both run to their end
    // (the game then ends, its exit function run); one asked for before
    // them (while the window was made) keeps the game from starting. Only
    // a cut ends them early: that launch did not fail, and has no exit
    // function.
    m_bStoppedBeforeStart = ccStopRequested();
    bool started = true;
    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    if (!m_bStoppedBeforeStart) {
        // (none when the script host did not start)
        started = pEngine && pEngine->executeScriptFile("Application.lua") == 0;
    }
    bool finished = true;
    if (!m_bStoppedBeforeStart) {
        finished = ExecuteApplicationFunction("applicationDidFinishLaunching");
    }
    m_bLaunchCut = ccStopCutShort();
    m_bLaunchFailed = (!finished || !started) && !m_bLaunchCut;
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    CCDirector::sharedDirector()->stopAnimation();
    ExecuteApplicationFunction("applicationDidEnterBackground");
}

void AppDelegate::applicationWillEnterForeground()
{
    CCDirector::sharedDirector()->startAnimation();
    ExecuteApplicationFunction("applicationWillEnterForeground");
}

void AppDelegate::InitLuaEngine()
{
    // Made with its stack on first use: the standard libraries, Stage2d, the
    // id tables, the print replacement, the native-call bridge and the
    // module loader.
    CCLuaEngine* pEngine = CCLuaEngine::defaultEngine();
    CCLuaStack* pStack = pEngine->getStack();
    lua_State* L = pStack->getLuaState();
    if (!L) {
        // the script host did not start (said): no script runs, and the
        // launch fails
        return;
    }
    pStack->getAllocator()->setLimit(SCRIPT_MEMORY_LIMIT, MGSettings::kScriptMemoryLimit);
    // A library the system refused memory is opened again once it is back
    // (opening one again registers the same names); one past the script
    // memory limit is reported as any script error.
    const int status = CCLuaStack::makeAtStart(pStack->getAllocator(), "the script libraries", [this, pStack, L] {
        const int opened = OpenLuaLibraries(L);
        if (opened == LUA_ERRMEM && !pStack->getAllocator()->refusedAtLimit()) {
            lua_pop(L, 1);
        }
        return opened;
    });
    if (status != 0 && (status != LUA_ERRMEM || pStack->getAllocator()->refusedAtLimit())) {
        CCLuaStack::reportError(L, status);
    }

    CCScriptEngineManager::sharedManager()->setScriptEngine(pEngine);
    // Set natively, not by a script: after a stop cut the window's making
    // no script runs.
    const int debugStatus = CCLuaStack::callNative(L, 0, 0, [](lua_State* S) {
        lua_pushinteger(S, 1);
        lua_setglobal(S, "STAGE2D_DEBUG");
    });
    if (debugStatus != 0) {
        CCLuaStack::reportError(L, debugStatus);
    }
    pStack->clean();
}

const std::vector<AppDelegate::LuaLibrary>& AppDelegate::BuiltInLuaLibraries()
{
    // In a fixed order, since a later library's registration of a name is
    // the one the scripts reach.
    static const std::vector<LuaLibrary> libraries = {
        {"Extensions", tolua_Extensions_open}, {"MGLib", tolua_MGLib_open},
        {"SystemLib", tolua_SystemLib_open},   {"MGDataEyeLib", tolua_MGDataEyeLib_open},
        {"GameBaseLib", tolua_GameBaseLib_open},
    };
    return libraries;
}

void AppDelegate::OpenBuiltInLuaLibraries(lua_State* L)
{
    for (const LuaLibrary& library : BuiltInLuaLibraries()) {
        library.open(L);
    }
}

int AppDelegate::OpenLuaLibraries(lua_State* L) const
{
    // Protected: under the script memory limit they may not fit. The
    // registered libraries open after the built-in ones. An opener may
    // register another: the list is read afresh.
    const std::vector<LuaLibrary>& builtIn = BuiltInLuaLibraries();
    for (size_t i = 0; i < builtIn.size() + m_vecLuaLibs.size(); ++i) {
        LuaLibOpener open = i < builtIn.size() ? builtIn[i].open : m_vecLuaLibs[i - builtIn.size()];
        const int status = CCLuaStack::callNative(L, 0, 0, [open](lua_State* S) { open(S); });
        if (status != 0) {
            return status;
        }
    }
    return 0;
}

bool AppDelegate::LuaLibrariesFit(size_t limit) const
{
    // A state of its own, made and opened as InitLuaEngine does: the same
    // blocks in the same order, so the real start fits exactly when this
    // does. Its own pool lets it go at once.
    CCPoolManager::sharedPoolManager()->push();
    CCLuaStack* pStack = CCLuaStack::create();
    bool fits = pStack->getLuaState() != nullptr;
    if (fits) {
        pStack->getAllocator()->setLimit(limit);
        fits = pStack->getAllocator()->usage().total() <= limit && OpenLuaLibraries(pStack->getLuaState()) == 0;
    }
    CCPoolManager::sharedPoolManager()->pop();
    return fits;
}

void AppDelegate::InitTimeLineManager()
{
    // Made with the built-in track and affecter elements; the client adds
    // the script handler and the sound effect to its affecter library.
    CCXmlElemParserLibrary* affecters = CCATimeLineManager::SharedManager()->GetAffecterElemParserLibrary();
    affecters->RegistElemParserFactory("LuaHandler", CCAALuaHandlerElemParserFactory::Create());
    affecters->RegistElemParserFactory("PlaySound", CCAAPlaySoundElemParserFactory::Create());
}

void AppDelegate::InitModelManager()
{
    CCXmlElemParserLibrary* components = CCModelManager::SharedManager()->GetComponentElemParserLibrary();
    components->RegistElemParserFactory("UI", CCMUIComponentElemParserFactory::Create());
    components->RegistElemParserFactory("Script", CCMScriptComponentElemParserFactory::Create());
}

void AppDelegate::InitScriptExtend()
{
    CCScriptExtend::InitSharedScriptExtend(CCLuaScriptExtend::Create());
    // layout classes bound to script classes are bound to Lua classes
    CCLClassBindLibrary::SharedLibrary()->RegistScriptClassBindFactory(CCLClassBindLuaFactory::Create());
    CCLNodeElemParserLibrary::SharedLibrary()->RegistElemParserFactory("LuaTableView",
                                                                      CCLLuaTableViewElemParserFactory::Create());
}

std::string AppDelegate::ResourceFolderOf(const std::string& fullPath)
{
    std::string folder = fullPath;
    if (!folder.empty()) {
        size_t at = folder.rfind("Application");
        if (at != std::string::npos) {
            folder.erase(at);
        }
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
            folder.pop_back();
        }
        if (!folder.empty()) {
            folder += "/";
        }
    }
    return folder;
}

void AppDelegate::InitResourcePath()
{
    CCFileUtils* pFileUtils = CCFileUtils::sharedFileUtils();
    std::string fullPath = pFileUtils->fullPathForFilename("Application.lua");
    // later lookups see the download folder
    pFileUtils->purgeCachedEntries();

    std::string resourceFolder = ResourceFolderOf(fullPath);
    std::string downloadFolder = pFileUtils->getWritablePath() + "Download" + "/";

    pFileUtils->addSearchPath(downloadFolder.c_str(), 0);
    const std::vector<std::string>& searchPaths = pFileUtils->getSearchPaths();
    for (size_t i = 0; i < searchPaths.size(); ++i) {
        CCLog("CCFileUtils SearchPath %d: %s", static_cast<int>(i), searchPaths[i].c_str());
    }

    CCLuaStack* pStack = CCLuaEngine::defaultEngine()->getStack();
    if (!pStack->getLuaState()) {
        return; // no script runs
    }
    CCLuaHelper::SetSearchPath(pStack->getLuaState(), downloadFolder.c_str());
    CCLog("Add Lua Path:%s", downloadFolder.c_str());
    CCLuaHelper::AddSearchPath(pStack->getLuaState(), resourceFolder.c_str(), true);
    CCLog("Add Lua Path:%s", resourceFolder.c_str());

    pStack->pushString(resourceFolder.c_str());
    pStack->setGlobalVariable("RESOURCE_PATH");
    pStack->pushString(downloadFolder.c_str());
    pStack->setGlobalVariable("DOWNLOAD_PATH");
    pStack->pushString(pFileUtils->getWritablePath().c_str());
    pStack->setGlobalVariable("WRITABLE_PATH");
}

bool AppDelegate::ExecuteApplicationFunction(const char* pszName)
{
    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    if (!pEngine || !pszName) {
        return true;
    }
    const std::string code = std::string("Application.") + pszName + "()";
    CCLuaEngine* pLuaEngine = dynamic_cast<CCLuaEngine*>(pEngine);
    if (!pLuaEngine) {
        pEngine->executeString(code.c_str());
        return true;
    }
    // The script string as executeString runs it, answering true once the
    // call returns. The chunk keeps the name executeString gives it (the
    // text itself), so an error reads the same.
    CCLuaStack* pStack = pLuaEngine->getStack();
    lua_State* L = pStack->getLuaState();
    const std::string answering = code + " return true";
    const int status = luaL_loadbuffer(L, answering.data(), answering.size(), code.c_str());
    if (status != 0) {
        CCLuaStack::reportError(L, status);
        return false;
    }
    const bool returned = pStack->executeFunction(0) == 1;
    pStack->clean();
    return returned;
}

void AppDelegate::RegistLuaLib(LuaLibOpener opener)
{
    if (opener) {
        m_vecLuaLibs.push_back(opener);
    }
}

void AppDelegate::SetAppId(const std::string& appId)
{
    s_appId = appId;
}

std::string AppDelegate::GetAppId()
{
    CCScriptAssert(!s_appId.empty(), kAppIdMissing);
    return s_appId;
}
