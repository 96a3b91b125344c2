#include "LuaGameBaseLibManual.h"

#include <string>

#include "AppDelegate.h"
#include "CCLuaStack.h"

int tolua_GameBaseLib_AppDelegate_GetAppId00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!tolua_isusertable(tolua_S, 1, "AppDelegate", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        tolua_error(tolua_S, "#ferror in function 'GetAppId'.", &tolua_err);
        return 0;
    }
    // Checked here rather than by the native assertion, which raises on the
    // script host's main thread.
    if (!AppDelegate::HasAppId()) {
        return stage2d::CCLuaStack::raiseAssert(tolua_S, AppDelegate::kAppIdMissing);
    }
    std::string appId = AppDelegate::GetAppId();
    lua_pushlstring(tolua_S, appId.data(), appId.size());
    return 1;
}
