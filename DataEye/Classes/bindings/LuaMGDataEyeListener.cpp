/*
 * Turns the native update notice into a call of a script function through its handler id, and
 * skips the call when HandlerStack gives no stack.
 */
#include "LuaMGDataEyeListener.h"

#include "CCLuaStack.h"

LuaMGDataEyeConfigUpdateListener* LuaMGDataEyeConfigUpdateListener::Create(int nHandler)
{
    LuaMGDataEyeConfigUpdateListener* pRet = new LuaMGDataEyeConfigUpdateListener(nHandler);
    // The pool takes over the first reference, so whoever keeps the listener must retain it.
    pRet->autorelease();
    return pRet;
}

void LuaMGDataEyeConfigUpdateListener::OnUpdateSuccess()
{
    if (stage2d::CCLuaStack* pStack = HandlerStack()) {
        pStack->executeFunctionByHandler(m_nHandler, 0);
    }
}
