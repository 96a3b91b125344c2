/*
 * Turns a store result into a call of one script function. Each Create wraps a handler id in a new
 * listener, and each OnCallResult asks HandlerStack() for the Lua stack, pushes its values in
 * parameter order and runs the handler with the number of values pushed. When HandlerStack() gives
 * null, the result is dropped.
 */
#include "LuaSdkCommonListener.h"

#include "CCLuaStack.h"

USING_NS_CC;

namespace {

// Hands over the length with the bytes, so the size of the text does not depend on finding a
// terminating zero.
void pushText(CCLuaStack* pStack, const std::string& text)
{
    pStack->pushString(text.data(), static_cast<int>(text.size()));
}

template <class Listener>
Listener* autoreleased(Listener* pListener)
{
    // The reference from new goes to the autorelease pool, so a caller that keeps the listener
    // must retain it.
    pListener->autorelease();
    return pListener;
}

} // namespace

LuaSdkCallListener* LuaSdkCallListener::Create(int nHandler)
{
    return autoreleased(new LuaSdkCallListener(nHandler));
}

void LuaSdkCallListener::OnCallResult()
{
    if (CCLuaStack* pStack = HandlerStack()) {
        pStack->executeFunctionByHandler(m_nHandler, 0);
    }
}

LuaSdkCodeListener* LuaSdkCodeListener::Create(int nHandler)
{
    return autoreleased(new LuaSdkCodeListener(nHandler));
}

void LuaSdkCodeListener::OnCallResult(int code)
{
    if (CCLuaStack* pStack = HandlerStack()) {
        pStack->pushInt(code);
        pStack->executeFunctionByHandler(m_nHandler, 1);
    }
}

LuaSdkCodeStatusListener* LuaSdkCodeStatusListener::Create(int nHandler)
{
    return autoreleased(new LuaSdkCodeStatusListener(nHandler));
}

void LuaSdkCodeStatusListener::OnCallResult(int code, int status)
{
    if (CCLuaStack* pStack = HandlerStack()) {
        pStack->pushInt(code);
        pStack->pushInt(status);
        // The count has to match the pushes above: code is the function's first argument, status
        // its second.
        pStack->executeFunctionByHandler(m_nHandler, 2);
    }
}

LuaSdkMsgListener* LuaSdkMsgListener::Create(int nHandler)
{
    return autoreleased(new LuaSdkMsgListener(nHandler));
}

void LuaSdkMsgListener::OnCallResult(const std::string& msg)
{
    if (CCLuaStack* pStack = HandlerStack()) {
        pushText(pStack, msg);
        pStack->executeFunctionByHandler(m_nHandler, 1);
    }
}

LuaSdkCodeMsgListener* LuaSdkCodeMsgListener::Create(int nHandler)
{
    return autoreleased(new LuaSdkCodeMsgListener(nHandler));
}

void LuaSdkCodeMsgListener::OnCallResult(int code, const std::string& msg)
{
    if (CCLuaStack* pStack = HandlerStack()) {
        pStack->pushInt(code);
        pushText(pStack, msg);
        pStack->executeFunctionByHandler(m_nHandler, 2);
    }
}
