#include "platform/CCDirectorHooks.h"

NS_CC_BEGIN

CCDirectorHooks& ccDirectorHooks()
{
    static CCDirectorHooks s_hooks;
    return s_hooks;
}

NS_CC_END
