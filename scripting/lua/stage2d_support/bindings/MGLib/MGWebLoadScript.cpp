/*
 * Reports web downloads to Lua, one listener for the result of a single file and one for the
 * progress of the queue. Both keep a handler id from construction to destruction, and look up the
 * installed Lua stack at each event instead of holding it. With no handler or no stack the event
 * is dropped.
 */
#include "MGWebLoadScript.h"

#include "CCLuaCallbackAdapters.h"
#include "CCLuaEngine.h"

using stage2d::ccLuaInstalledStack;
using stage2d::ccLuaReleaseHandler;

namespace {

void pushText(stage2d::CCLuaStack* stack, const std::string& text)
{
    // The length travels with the bytes, so the text need not end at its first zero byte.
    stack->pushString(text.data(), static_cast<int>(text.size()));
}

} // namespace

MGWebFileLoadScriptListener* MGWebFileLoadScriptListener::Create(int nHandler, bool bNeedErrMsg)
{
    MGWebFileLoadScriptListener* pListener = new MGWebFileLoadScriptListener(nHandler, bNeedErrMsg);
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
    ccLuaReleaseHandler(m_nHandler);
}

void MGWebFileLoadScriptListener::OnLoadResult(const std::string& path, const std::string& result,
                                               const std::string& errMsg)
{
    // Tested before anything is pushed, so an early return leaves the Lua stack untouched.
    if (m_nHandler == 0) {
        return;
    }
    stage2d::CCLuaStack* stack = ccLuaInstalledStack();
    if (!stack) {
        return;
    }
    pushText(stack, path);
    pushText(stack, result);
    // An empty string counts as true in Lua, so success is given as nil to let a handler write a
    // plain "if err then".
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
    ccLuaReleaseHandler(m_nHandler);
}

void MGWebFileLoaderScriptListener::OnQueneUpdated(MGWebFileDownloader* pDownloader, unsigned int remaining,
                                                   unsigned int succeeded, unsigned int failed)
{
    if (m_nHandler == 0) {
        return;
    }
    stage2d::CCLuaStack* stack = ccLuaInstalledStack();
    if (!stack) {
        return;
    }
    stack->pushCCObject(pDownloader, "MGWebFileDownloader");
    stack->pushInt(static_cast<int>(remaining));
    stack->pushInt(static_cast<int>(succeeded));
    stack->pushInt(static_cast<int>(failed));
    // The count covers the four pushes above, whose order is the order of the handler's
    // parameters.
    stack->executeFunctionByHandler(m_nHandler, 4);
}
