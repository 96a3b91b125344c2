#include "SdkAppDelegate.h"

#include "LuaSdkLib.h"
#include "platform/linux/SdkPlatform.h"

SdkAppDelegate::SdkAppDelegate()
{
    RegistLuaLib(tolua_SdkLib_open);
}

SdkAppDelegate::~SdkAppDelegate()
{
    SdkPlatform::purgeSharedPlatform();
}
