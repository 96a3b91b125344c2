#include "CCLuaHelper.h"

#include <cstring>
#include <string>

#include "CCLuaStack.h"
#include "Stage2dLuaLoader.h"
#include "platform/CCCommon.h"
#include "platform/CCPlatformAssert.h"
#include "tolua_fix.h"

NS_CC_BEGIN

namespace {

bool endsWithE(const std::string& name)
{
    return name.size() >= 2 && name.compare(name.size() - 2, 2, "_E") == 0;
}

// The message handler of requiring a class script (upvalue 1: require's
// text for that module not being found, 2: the module searcher's line for
// it). A script that fails to compile or run reaches the scripts' handler,
// with the place it failed; a missing one is named by that line, logged. Answers true when the
// error went nowhere else, or the error to report once the call has returned.
int classScriptMessageHandler(lua_State* l)
{
    size_t length = 0;
    const char* notFound = lua_tolstring(l, lua_upvalueindex(1), &length);
    if (lua_type(l, 1) == LUA_TSTRING && strncmp(lua_tostring(l, 1), notFound, length) == 0) {
        CCLog("%s", lua_tostring(l, lua_upvalueindex(2)));
        lua_pushboolean(l, 1);
        return 1;
    }
    if (!CCLuaStack::pushMessageHandler(l)) {
        lua_settop(l, 1);
        return 1;
    }
    lua_pushvalue(l, 1);
    lua_call(l, 1, 0);
    lua_pushboolean(l, 1);
    return 1;
}

// require (name) of a class script, protected: the module stays in
// _LOADED when it loaded; its error is reported.
void requireClassScript(lua_State* l, const std::string& name)
{
    lua_pushstring(l, ("module '" + name + "' not found:").c_str());
    lua_pushstring(l, stage2dLuaMissingModule(name.c_str()).c_str());
    lua_pushcclosure(l, classScriptMessageHandler, 2);
    const int handler = lua_gettop(l);
    lua_getglobal(l, "require");
    lua_pushstring(l, name.c_str());
    const int error = lua_pcall(l, 1, 0, handler);
    if (error != 0 && lua_type(l, -1) != LUA_TBOOLEAN) {
        CCLuaStack::reportError(l, error);
    }
    lua_settop(l, handler - 1);
}

// BindLuaClass on the object on top, in a protected run.
int bindClass(lua_State* l, CCObject* pObject, const std::string& name)
{
    const int object = lua_gettop(l);
    if (endsWithE(name)) {
        lua_newtable(l);
    } else {
        lua_getfield(l, LUA_REGISTRYINDEX, "_LOADED");
        if (!lua_istable(l, -1)) {
            lua_settop(l, object);
            return 0;
        }
        lua_getfield(l, -1, name.c_str());
        if (lua_isnil(l, -1)) {
            lua_pop(l, 1);
            // a module that is missing or fails leaves the object without a
            // class
            requireClassScript(l, name);
            lua_getfield(l, -1, name.c_str());
        }
        if (!lua_istable(l, -1)) {
            lua_settop(l, object);
            return 0;
        }
        // stack: object, _LOADED, module
        lua_pushstring(l, "__index");
        lua_pushvalue(l, -2);
        lua_rawset(l, -3);
        lua_newtable(l);
        lua_pushvalue(l, -2);
        lua_setmetatable(l, -2);
        lua_replace(l, object + 1);
        lua_settop(l, object + 1);
    }
    lua_setfenv(l, object);
    CC_PLATFORM_ASSERT_MSG(pObject && pObject->m_nLuaID != 0, "pObject->m_nLuaID != 0");
    toluafix_ref_ccobject_by_refid(l, pObject->m_nLuaID, object);
    lua_settop(l, object);
    return 1;
}

} // namespace

int CCLuaHelper::BindLuaClass(lua_State* l, CCObject* pObject, const char* className, const char* unused)
{
    // a userdata, not the mark of a push that failed
    if (lua_type(l, -1) != LUA_TUSERDATA) {
        return 0;
    }
    const std::string name = className ? className : "";
    // New tables and strings, the module's loading: protected, as layouts
    // are instanced outside script calls too (a table view's new cell).
    int bound = 0;
    lua_pushvalue(l, -1);
    const int status = CCLuaStack::callNative(l, 1, 0, [&](lua_State* L) { bound = bindClass(L, pObject, name); });
    if (status != 0) {
        CCLuaStack::reportError(l, status);
        return 0;
    }
    return bound;
}

int CCLuaHelper::ExecuteMemberFunction(lua_State* l, const char* functionName)
{
    CC_PLATFORM_ASSERT_MSG(lua_type(l, -1) == LUA_TTABLE || lua_isuserdata(l, -1),
                           "(lua_type(l, (-1)) == 5) || lua_isuserdata(l,-1)");
    // the lookup may run the object's class code; the name is a new string
    lua_pushvalue(l, -1);
    const int status = CCLuaStack::callNative(l, 1, 1, [functionName](lua_State* L) {
        lua_getfield(L, 1, functionName ? functionName : "");
        lua_replace(L, 1);
    });
    if (status != 0) {
        CCLuaStack::reportError(l, status);
        return 0;
    }
    if (!lua_isfunction(l, -1)) {
        lua_pop(l, 1);
        return 0;
    }
    lua_pushvalue(l, -2);
    return CallProtected(l, 1, 0) == 0 ? 1 : 0;
}

void CCLuaHelper::AddSearchPath(lua_State* l, const char* dir, bool append)
{
    CCLuaStack::addModuleFolder(l, dir, !append, true);
}

void CCLuaHelper::SetSearchPath(lua_State* l, const char* dir)
{
    CCLuaStack::addModuleFolder(l, dir, true, false);
}

int CCLuaHelper::CallProtected(lua_State* l, int numArgs, int numResults)
{
    return CCLuaStack::callProtected(l, numArgs, numResults);
}

int CCLuaHelper::CallBoundFunction(lua_State* l)
{
    const int numArgs = lua_gettop(l);
    lua_pushvalue(l, lua_upvalueindex(2));
    lua_insert(l, 1);
    lua_pushvalue(l, lua_upvalueindex(1));
    lua_insert(l, 2);
    if (CallProtected(l, numArgs + 1, 1) != 0) {
        lua_pushnil(l);
    }
    return 1;
}

bool CCLuaHelper::HasCollector(lua_State* l, const char* type)
{
    luaL_getmetatable(l, type ? type : "");
    bool found = false;
    if (lua_istable(l, -1)) {
        lua_pushstring(l, ".collector");
        lua_rawget(l, -2);
        found = lua_isfunction(l, -1);
        lua_pop(l, 1);
    }
    lua_pop(l, 1);
    return found;
}

bool CCLuaHelper::PushAndTakeOwnership(lua_State* l, CCObject* pObject, const char* type)
{
    toluafix_pushccobject(l, pObject, type);
    if (lua_isuserdata(l, -1) && HasCollector(l, type)) {
        tolua_register_gc(l, lua_gettop(l));
        return true;
    }
    CC_SAFE_RELEASE(pObject);
    return false;
}

NS_CC_END
