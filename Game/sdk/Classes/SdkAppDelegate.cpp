#include "SdkAppDelegate.h"

#include "LuaSdkLib.h"
#include "platform/linux/SdkPlatform.h"

SdkAppDelegate::SdkAppDelegate()
{
    for (const LuaLibrary& library : RegisteredLuaLibraries()) {
        RegistLuaLib(library.open);
    }
}

const std::vector<AppDelegate::LuaLibrary>& SdkAppDelegate::RegisteredLuaLibraries()
{
    static const std::vector<LuaLibrary> libraries = {{"SdkLib", tolua_SdkLib_open}};
    return libraries;
}

SdkAppDelegate::~SdkAppDelegate()
{
    // (when the exit function was not run ahead: the base runs it after this)
    SdkPlatform::purgeSharedPlatform();
}

void SdkAppDelegate::EndBeforeExitFunction()
{
    SdkPlatform::purgeSharedPlatform();
}
