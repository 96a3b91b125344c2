/*
 * Gives each Lua function a stable integer id through two registry tables, one from function to id
 * and one from id to a count. retainLuaFunction makes either table when it is missing, finds or
 * assigns the id, raises the count and leaves the Lua stack at its old height.
 */
#include "CCLuaBridge.h"

NS_CC_BEGIN

lua_State* CCLuaBridge::s_luaState = nullptr;
int CCLuaBridge::s_newFunctionId = 0;

static const char* kFunctionIdTable = "lua_bridge_function_id";
static const char* kRetainTable = "lua_bridge_function_id_retain";

static void pushBridgeTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

int CCLuaBridge::retainLuaFunction(lua_State* L, int functionIndex, int* retainCountReturn)
{
    pushBridgeTable(L, kFunctionIdTable); // id_table
    pushBridgeTable(L, kRetainTable); // id_table retain_table

    // the function, now two places further down
    lua_pushvalue(L, functionIndex - 2);
    lua_rawget(L, -3);
    int functionId;
    if (lua_type(L, -1) != LUA_TNUMBER) {
        lua_pop(L, 1);
        functionId = ++s_newFunctionId;
        // Both tables are on top again after the pop, so a function passed as -1 is found at -3
        // here too.
        lua_pushvalue(L, functionIndex - 2);
        lua_pushinteger(L, functionId);
        lua_rawset(L, -4);
    } else {
        functionId = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }

    lua_pushinteger(L, functionId);
    lua_rawget(L, -2);
    // An id without a count starts at 1; a second call finds 1 and stores 2.
    int retainCount = 1;
    if (lua_type(L, -1) == LUA_TNUMBER) {
        retainCount = static_cast<int>(lua_tointeger(L, -1)) + 1;
    }
    lua_pop(L, 1);
    lua_pushinteger(L, functionId);
    lua_pushinteger(L, retainCount);
    lua_rawset(L, -3);

    lua_pop(L, 2);
    if (retainCountReturn) {
        *retainCountReturn = retainCount;
    }
    return functionId;
}

NS_CC_END
