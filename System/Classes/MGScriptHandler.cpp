/*
 * Gives the handler back on destruction and finds the stack to call it on.
 */
#include "MGScriptHandler.h"

#include "CCLuaEngine.h"

MGScriptHandlerOwner::~MGScriptHandlerOwner()
{
    stage2d::ccLuaReleaseHandler(m_nHandler);
}

stage2d::CCLuaStack* MGScriptHandlerOwner::HandlerStack() const
{
    return m_nHandler != 0 ? stage2d::ccLuaInstalledStack() : nullptr;
}
