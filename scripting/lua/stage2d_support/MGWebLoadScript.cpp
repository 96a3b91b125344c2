/*
 * Passes the progress and results of web file loads on to Lua functions that are known by a
 * handler id. Each listener owns one id from its constructor to its destructor, and 0 stands for
 * no function. A callback looks up the Lua stack anew, pushes its arguments in order and calls the
 * function with their count; without an id or a Lua stack it returns before anything is pushed.
 */
#include "MGWebLoadScript.h"

#include "CCLuaEngine.h"
#include "CCLuaStack.h"
#include "script_support/CCScriptSupport.h"

using stage2d::CCScriptEngineManager;
using stage2d::CCScriptEngineProtocol;

namespace {

// The Lua stack of the current script engine; null when that is not the Lua
// engine.
stage2d::CCLuaStack* currentLuaStack()
{
    stage2d::CCLuaEngine* engine =
        dynamic_cast<stage2d::CCLuaEngine*>(CCScriptEngineManager::sharedManager()->getScriptEngine());
    return engine ? engine->getStack() : nullptr;
}

// Takes the id by reference and sets it to 0, so a second call does nothing. The id is cleared
// even when there is no engine left to give it back to.
void releaseHandler(int& nHandler)
{
    if (nHandler != 0) {
        if (CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
            engine->removeScriptHandler(nHandler);
        }
        nHandler = 0;
    }
}

// The length goes along with the bytes, because loaded text may contain zero bytes, where a C
// string would end.
void pushText(stage2d::CCLuaStack* stack, const std::string& text)
{
    stack->pushString(text.data(), static_cast<int>(text.size()));
}

} // namespace

MGWebFileLoadScriptListener* MGWebFileLoadScriptListener::Create(int nHandler, bool bNeedErrMsg)
{
    MGWebFileLoadScriptListener* pListener = new MGWebFileLoadScriptListener(nHandler, bNeedErrMsg);
    // The caller gets no reference of its own and must retain the listener to keep it past the
    // autorelease pool.
    pListener->autorelease();
    return pListener;
}

MGWebFileLoadScriptListener::MGWebFileLoadScriptListener(int nHandler, bool bNeedErrMsg)
    : MGWebFileLoadListener(bNeedErrMsg)
    , m_nHandler(nHandler)
{
}

MGWebFileLoadScriptListener::~MGWebFileLoadScriptListener()
{
    releaseHandler(m_nHandler);
}

void MGWebFileLoadScriptListener::OnLoadResult(const std::string& path, const std::string& result,
                                               const std::string& errMsg)
{
    if (m_nHandler == 0) {
        return;
    }
    stage2d::CCLuaStack* stack = currentLuaStack();
    if (!stack) {
        return;
    }
    pushText(stack, path);
    pushText(stack, result);
    // The third argument is pushed in both cases, as nil for no error, so the count of 3 below
    // holds and Lua can test it directly.
    if (errMsg.empty()) {
        stack->pushNil();
    } else {
        pushText(stack, errMsg);
    }
    stack->executeFunctionByHandler(m_nHandler, 3);
}

MGWebFileLoaderScriptListener* MGWebFileLoaderScriptListener::Create(int nHandler)
{
    MGWebFileLoaderScriptListener* pListener = new MGWebFileLoaderScriptListener(nHandler);
    pListener->autorelease();
    return pListener;
}

MGWebFileLoaderScriptListener::MGWebFileLoaderScriptListener(int nHandler)
    : m_nHandler(nHandler)
{
}

MGWebFileLoaderScriptListener::~MGWebFileLoaderScriptListener()
{
    releaseHandler(m_nHandler);
}

void MGWebFileLoaderScriptListener::OnQueneUpdated(MGWebFileDownloader* pDownloader, unsigned int remaining,
                                                   unsigned int succeeded, unsigned int failed)
{
    if (m_nHandler == 0) {
        return;
    }
    stage2d::CCLuaStack* stack = currentLuaStack();
    if (!stack) {
        return;
    }
    // The count passed to the call must match these four pushes: with 2 files remaining, 5
    // succeeded and 1 failed, the function receives the downloader, 2, 5, 1.
    stack->pushCCObject(pDownloader, "MGWebFileDownloader");
    stack->pushInt(static_cast<int>(remaining));
    stack->pushInt(static_cast<int>(succeeded));
    stack->pushInt(static_cast<int>(failed));
    stack->executeFunctionByHandler(m_nHandler, 4);
}
