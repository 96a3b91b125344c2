// The type checks the bindings make on hot paths, cached per state (see
// toluafix_type), and what a class's bases are.

#include <algorithm>
#include <iterator>

#include "tolua_fix_internal.h"

TOLUA_API int toluafix_metatable_is_a(lua_State* L, int index, const char* base)
{
    index = toluafix_detail::absoluteIndex(L, index);
    if (!lua_istable(L, index)) {
        return 0;
    }
    luaL_getmetatable(L, base);
    int is = lua_rawequal(L, -1, index);
    lua_pop(L, 1);
    if (is) {
        return 1;
    }
    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, index);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, base);
            is = lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return is;
}

const char* toluafix_detail::className(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TUSERDATA || !lua_getmetatable(L, lo)) {
        return nullptr;
    }
    // registry[mt] is the name and registry[name] the metatable only for
    // the classes tolua++ registered
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    if (name) {
        lua_pushvalue(L, -1);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_rawequal(L, -1, -3)) {
            name = nullptr;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return name;
}

TOLUA_API int toluafix_push_metatable(lua_State* L, const toluafix_type* type)
{
    void* key = const_cast<toluafix_type*>(type);
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        return 1;
    }
    lua_pop(L, 1);
    luaL_getmetatable(L, type->name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return 0;
    }
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 1;
}

unsigned toluafix_class_epoch = 0;

// Remembers the class whose metatable is at the top of the stack as one that
// passed a check for `type` (see toluafix_type).
static void rememberClass(lua_State* L, toluafix_type* type)
{
    if (type->classes_state != L || type->classes_epoch != toluafix_class_epoch) {
        type->classes_state = L;
        type->classes_epoch = toluafix_class_epoch;
        std::fill(std::begin(type->classes), std::end(type->classes), nullptr);
    }
    // newest first; the oldest goes
    std::copy_backward(std::begin(type->classes), std::end(type->classes) - 1, std::end(type->classes));
    type->classes[0] = lua_topointer(L, -1);
}

// Pushes the set of classes (metatables) that passed a check for the type in
// this state. The registry keeps it under the address of the type's
// remembered classes (the type's own address keys its metatable), apart
// from the class tables, which scripts walk.
static void pushPassedClasses(lua_State* L, toluafix_type* type)
{
    lua_pushlightuserdata(L, type->classes);
    toluafix_detail::pushRegistryTableAt(L);
}

TOLUA_API int toluafix_check_usertype(lua_State* L, int lo, toluafix_type* type, int def, tolua_Error* err)
{
    switch (lua_type(L, lo)) {
    case LUA_TUSERDATA:
        break;
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TBOOLEAN:
    case LUA_TFUNCTION:
    case LUA_TTHREAD:
        // never an object, whatever their metatables
        err->index = lo;
        err->array = 0;
        err->type = type->name;
        return 0;
    default:
        // tables standing for objects (".c_instance"), nil and absence
        return tolua_isusertype(L, lo, type->name, def, err);
    }
    if (!lua_getmetatable(L, lo)) {
        return tolua_isusertype(L, lo, type->name, def, err);
    }
    pushPassedClasses(L, type);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    bool known = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!known) {
        if (!tolua_isusertype(L, lo, type->name, def, err)) {
            lua_pop(L, 2);
            return 0;
        }
        // only a class the runtime knows passes, and class metatables live
        // as long as the state
        lua_pushvalue(L, -2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    rememberClass(L, type);
    lua_pop(L, 1);
    return 1;
}
