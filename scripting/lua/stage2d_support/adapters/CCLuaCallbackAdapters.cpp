/*
 * Passes native callbacks on to Lua functions known by integer handler ids. Each callback finds a
 * Lua stack, pushes its arguments in order and calls the handler with their count; without an id
 * or a stack it does nothing. The control, label and scroll view adapters use the engine installed
 * at the time of the call, while an HTTP request stays with the engine it was created under.
 */
#include "CCLuaCallbackAdapters.h"

#include "CCLuaEngine.h"
#include "network/HttpResponse.h"
#include "tolua_fix.h"

NS_CC_BEGIN

namespace extension {

CCLuaControlEventHandler::CCLuaControlEventHandler(int handler) : m_nHandler(handler) {}

CCLuaControlEventHandler::~CCLuaControlEventHandler()
{
    ResetHandler();
}

void CCLuaControlEventHandler::SetHandler(int handler)
{
    // The old id is released before it is overwritten; afterwards nothing here would know it, and
    // its Lua function would stay referenced.
    ResetHandler();
    m_nHandler = handler;
}

void CCLuaControlEventHandler::ResetHandler()
{
    ccLuaReleaseHandler(m_nHandler);
}

void CCLuaControlEventHandler::HandleEvent(CCObject* sender, CCControlEvent controlEvent)
{
    // An id of 0 skips the lookup and gives a null stack, so the one test below covers both a
    // missing handler and a missing engine.
    CCLuaStack* stack = m_nHandler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    stack->pushCCObject(sender, "CCObject");
    stack->pushInt(static_cast<int>(controlEvent));
    // The count must match the pushes above; the value pushed first is the function's first
    // parameter.
    stack->executeFunctionByHandler(m_nHandler, 2);
}

CCLuaRichLabelDelegate::CCLuaRichLabelDelegate(int handler) : m_nHandler(handler) {}

CCLuaRichLabelDelegate::~CCLuaRichLabelDelegate()
{
    ResetHandler();
    // a label deletes the delegate it owns; a script may still hold it
    if (CCLuaStack* stack = ccLuaInstalledStack()) {
        toluafix_forget_userdata(stack->getLuaState(), static_cast<CCRichLabelDelegate*>(this), "CCRichLabelDelegate");
    }
}

void CCLuaRichLabelDelegate::ResetHandler()
{
    ccLuaReleaseHandler(m_nHandler);
}

void CCLuaRichLabelDelegate::onClickLink(CCRichLabel* label, const std::string& link)
{
    CCLuaStack* stack = m_nHandler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    stack->pushCCObject(label, "CCRichLabel");
    // The length goes along, so the text need not end at its first zero byte.
    stack->pushString(link.c_str(), static_cast<int>(link.size()));
    stack->executeFunctionByHandler(m_nHandler, 2);
}

CCLuaScrollViewDelegate::CCLuaScrollViewDelegate(int didScrollHandler, int didZoomHandler)
    : m_nDidScrollHandler(didScrollHandler), m_nDidZoomHandler(didZoomHandler)
{
}

CCLuaScrollViewDelegate::~CCLuaScrollViewDelegate()
{
    ResetHandler();
}

void CCLuaScrollViewDelegate::ResetHandler()
{
    // The two ids are independent: with only a scroll handler set, the zoom id is 0 and
    // scrollViewDidZoom returns early.
    ccLuaReleaseHandler(m_nDidScrollHandler);
    ccLuaReleaseHandler(m_nDidZoomHandler);
}

void CCLuaScrollViewDelegate::scrollViewDidScroll(CCScrollView* view)
{
    CCLuaStack* stack = m_nDidScrollHandler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    // Pushing an object can allocate and so raise a Lua error. Scrolling may be reported outside
    // any script call, where such an error would have no protected call to catch it.
    stack->pushProtected([view](lua_State* L) { toluafix_pushccobject(L, view, "CCScrollView"); });
    stack->executeFunctionByHandler(m_nDidScrollHandler, 1);
}

void CCLuaScrollViewDelegate::scrollViewDidZoom(CCScrollView* view)
{
    CCLuaStack* stack = m_nDidZoomHandler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    stack->pushProtected([view](lua_State* L) { toluafix_pushccobject(L, view, "CCScrollView"); });
    stack->executeFunctionByHandler(m_nDidZoomHandler, 1);
}

} // namespace extension

NS_CC_END

// ------------------------------------------------------------ HTTP request

LuaHttpRequest::LuaHttpRequest()
    : m_nHandler(0), m_engine(stage2d::CCScriptEngineManager::sharedManager()->getScriptEngine())
{
}

LuaHttpRequest::~LuaHttpRequest()
{
    // Its own target holds no reference: the base must not release it.
    if (m_pTarget == this) {
        m_pTarget = nullptr;
    }
    m_engine.releaseHandler(m_nHandler);
}

void LuaHttpRequest::registerScriptCallBack(int handler)
{
    m_engine.releaseHandler(m_nHandler);
    m_nHandler = handler;
    // Its own target without a reference to itself: while it is in flight
    // the client and then its response hold it, and a request never sent
    // is not kept alive by itself.
    if (m_pTarget != this) {
        // A target set earlier was retained and is released before it is replaced. On a second
        // registration the target is already this request, and the test above keeps it from
        // releasing a reference to itself that it never took.
        CC_SAFE_RELEASE(m_pTarget);
        m_pTarget = this;
    }
    m_pSelector = callfuncND_selector(LuaHttpRequest::httpResponseCallBack);
}

void LuaHttpRequest::httpResponseCallBack(stage2d::CCNode* client, void* data)
{
    using namespace stage2d;
    using namespace stage2d::extension;
    CCHttpResponse* response = static_cast<CCHttpResponse*>(data);
    CCLuaStack* stack = m_engine.getStack();
    // A failed request still reaches the script, with false as its first argument; only a missing
    // handler, stack or response skips the call.
    if (m_nHandler && stack && response) {
        // Only a pointer to the body is taken. The push below passes "" for an empty body, as
        // data() of an empty vector may be null.
        const std::vector<char>* body = response->getResponseData();
        CCHttpRequest* request = response->getHttpRequest();
        stack->pushBoolean(response->isSucceed());
        // a body may be larger than the scripts' memory has room for
        stack->pushProtected(
            [body](lua_State* L) { lua_pushlstring(L, body->empty() ? "" : body->data(), body->size()); });
        stack->pushProtected([request](lua_State* L) { toluafix_pushccobject(L, request, "CCHttpRequest"); });
        stack->executeFunctionByHandler(m_nHandler, 3);
    }
}
