// The tolua table's functions that hand values over (tolua.inherit,
// tolua.setpeer and tolua.getpeer, tolua.takeownership,
// tolua.releaseownership), checked before the runtime's own run, and the
// references scripts hold to engine objects, counted so that a script gives
// back only what it was given.

#include "tolua_fix_internal.h"

using namespace toluafix_detail;

namespace {

// Calls the runtime's function (upvalue 1) with the arguments; its results.
int callOriginal(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// tolua.inherit, tolua.setpeer and tolua.getpeer of the tolua++ runtime use
// their arguments unchecked (a raw set into argument 1, a new environment
// from argument 2, the environment of argument 1): these wrappers check
// them, then call the runtime's own.
int checkedInherit(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    callOriginal(L);
    return 0;
}

// A peer is the environment of an object's userdata. Another library's
// userdata keeps its own things there (an io file its close function), so
// only the script libraries' objects have peers.
void checkPeerHolder(lua_State* L)
{
    if (!className(L, 1)) {
        luaL_typerror(L, 1, "object of a script class");
    }
}

int checkedSetpeer(lua_State* L)
{
    checkPeerHolder(L);
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TTABLE);
    }
    lua_settop(L, 2);
    if (setKeptPeer(L, 1)) {
        return 0;
    }
    callOriginal(L);
    return 0;
}

int checkedGetpeer(lua_State* L)
{
    checkPeerHolder(L);
    lua_settop(L, 1);
    if (pushKeptPeer(L, 1)) {
        return 1;
    }
    return callOriginal(L);
}

// tolua.releaseownership: a value held inline is freed with its script
// value in any case; only its mark changes.
int checkedReleaseownership(lua_State* L)
{
    if (toluafix_is_inline(L, 1)) {
        lua_pushboolean(L, takeInline(L, 1, false));
        return 1;
    }
    return callOriginal(L);
}

// tolua.takeownership hands a value to its class's collector, or to a plain
// free() when the class has none: for an engine object that gives up a
// reference the script does not hold (a pool's, a parent's) or frees a
// reference-counted object outright. Engine objects are refused; scripts give
// back their references with release.
int checkedTakeownership(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        // by the class it was pushed with
        pushObjectClass(L, 1);
        const bool engineObject = toluafix_metatable_is_a(L, -1, "CCObject");
        lua_pop(L, 1);
        if (engineObject) {
            return luaL_error(L, "release of a reference the script does not hold in function 'takeownership'");
        }
        if (toluafix_is_borrowed(L, 1)) {
            return luaL_error(L, "a value its owner holds cannot be owned in function 'takeownership'");
        }
        if (toluafix_is_inline(L, 1)) {
            lua_pushboolean(L, takeInline(L, 1, true));
            return 1;
        }
    }
    return callOriginal(L);
}

void wrapToluaFunction(lua_State* L, const char* name, lua_CFunction wrapper)
{
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        if (lua_iscfunction(L, -1)) {
            lua_pushcclosure(L, wrapper, 1);
            lua_setfield(L, -2, name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// The reference counts, by script id.
void pushReferenceTable(lua_State* L)
{
    pushOwnTable(L, TOLUA_REFID_SCRIPT_REFERENCES);
}

} // namespace

void toluafix_detail::wrapOwnershipFunctions(lua_State* L)
{
    wrapToluaFunction(L, "inherit", checkedInherit);
    wrapToluaFunction(L, "setpeer", checkedSetpeer);
    wrapToluaFunction(L, "getpeer", checkedGetpeer);
    wrapToluaFunction(L, "takeownership", checkedTakeownership);
    wrapToluaFunction(L, "releaseownership", checkedReleaseownership);
}

int toluafix_script_references(lua_State* L, ::stage2d::CCObject* object)
{
    if (!object || object->m_nLuaID == 0) {
        return 0;
    }
    pushReferenceTable(L);
    lua_pushinteger(L, object->m_nLuaID);
    lua_rawget(L, -2);
    int count = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 0;
    lua_pop(L, 2);
    return count;
}

void toluafix_gain_reference(lua_State* L, ::stage2d::CCObject* object)
{
    if (!object) {
        return;
    }
    // an id makes the engine report the object's death, which drops the count
    if (object->m_nLuaID == 0) {
        object->m_nLuaID = static_cast<int>(object->m_uID);
    }
    int count = toluafix_script_references(L, object);
    pushReferenceTable(L);
    lua_pushinteger(L, object->m_nLuaID);
    lua_pushinteger(L, count + 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

bool toluafix_use_reference(lua_State* L, ::stage2d::CCObject* object)
{
    int count = toluafix_script_references(L, object);
    if (count <= 0) {
        return false;
    }
    pushReferenceTable(L);
    lua_pushinteger(L, object->m_nLuaID);
    if (count > 1) {
        lua_pushinteger(L, count - 1);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return true;
}
