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

// The classes objects were pushed with, where a script gave them another
// metatable since: the userdata (weak) to {the class, the metatable given
// (false for none)}. Made at the first such change; filed in the registry
// under this address, which is read with no string to hash or make (an
// object's collection and death read it).
static const char kPushedClasses = 0;

static void pushPushedClasses(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kPushedClasses));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

void toluafix_detail::pushObjectClass(lua_State* L, int lo)
{
    pushPushedClasses(L);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, lo);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            // in effect while it has the metatable given: a push under a
            // class the given one does not derive from gives it that class
            lua_rawgeti(L, -1, 2);
            if (!lua_getmetatable(L, lo)) {
                lua_pushboolean(L, 0);
            }
            const bool given = lua_rawequal(L, -1, -2);
            lua_pop(L, 2);
            if (given) {
                lua_rawgeti(L, -1, 1);
                lua_replace(L, -3);
                lua_pop(L, 1);
                return;
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (!lua_getmetatable(L, lo)) {
        lua_pushnil(L);
    }
}

void toluafix_detail::recordMetatableChange(lua_State* L, int lo, int mt)
{
    pushObjectClass(L, lo);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 0);
    }
    const int pushed = lua_gettop(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kPushedClasses));
    pushRegistryTableAt(L, true);
    lua_pushvalue(L, lo);
    if (lua_rawequal(L, pushed, mt)) {
        lua_pushnil(L); // its own class again
    } else {
        lua_createtable(L, 2, 0);
        lua_pushvalue(L, pushed);
        lua_rawseti(L, -2, 1);
        if (lua_isnil(L, mt)) {
            lua_pushboolean(L, 0);
        } else {
            lua_pushvalue(L, mt);
        }
        lua_rawseti(L, -2, 2);
    }
    lua_rawset(L, -3);
    lua_pop(L, 2);
    // the classes remembered by their metatables no longer tell
    ++toluafix_class_epoch;
}

TOLUA_API void toluafix_push_object_class(lua_State* L, int lo)
{
    if (lua_type(L, lo) == LUA_TUSERDATA) {
        toluafix_detail::pushObjectClass(L, toluafix_detail::absoluteIndex(L, lo));
    } else {
        lua_pushnil(L);
    }
}

const char* toluafix_detail::className(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TUSERDATA) {
        return nullptr;
    }
    pushObjectClass(L, absoluteIndex(L, lo));
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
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
// passed a check for `type` (see toluafix_type), unless a script of this
// state has given an object another metatable.
static void rememberClass(lua_State* L, toluafix_type* type)
{
    pushPushedClasses(L);
    const bool changed = lua_istable(L, -1);
    lua_pop(L, 1);
    if (changed) {
        return;
    }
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

// What tolua_isusertype records of a value that fails.
static int refuse(int lo, const char* type, tolua_Error* err)
{
    err->index = lo;
    err->array = 0;
    err->type = type;
    return 0;
}

// tolua_isusertype by the class the value was pushed with; the answer for
// the class is kept in `cached` when given.
static int checkObject(lua_State* L, int lo, const char* name, int def, tolua_Error* err, toluafix_type* cached)
{
    switch (lua_type(L, lo)) {
    case LUA_TUSERDATA:
        break;
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TBOOLEAN:
    case LUA_TFUNCTION:
    case LUA_TTHREAD:
    case LUA_TLIGHTUSERDATA:
        // never an object, whatever their metatables (a raw pointer was
        // never pushed as one)
        return refuse(lo, name, err);
    default: {
        // tables standing for objects (".c_instance", which tolua++ puts in
        // their place when they pass), nil and absence
        const int passed = tolua_isusertype(L, lo, name, def, err);
        if (!passed || lua_type(L, lo) != LUA_TUSERDATA) {
            return passed;
        }
        break;
    }
    }
    // by the class it was pushed with, whatever metatable a script gave it
    toluafix_detail::pushObjectClass(L, toluafix_detail::absoluteIndex(L, lo));
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return refuse(lo, name, err);
    }
    if (!cached) {
        const int is = toluafix_metatable_is_a(L, -1, name);
        lua_pop(L, 1);
        return is ? 1 : refuse(lo, name, err);
    }
    pushPassedClasses(L, cached);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    bool known = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!known) {
        if (!toluafix_metatable_is_a(L, -2, name)) {
            lua_pop(L, 2);
            return refuse(lo, name, err);
        }
        // class metatables live as long as the state
        lua_pushvalue(L, -2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    rememberClass(L, cached);
    lua_pop(L, 1);
    return 1;
}

TOLUA_API int toluafix_check_usertype(lua_State* L, int lo, toluafix_type* type, int def, tolua_Error* err)
{
    return checkObject(L, lo, type->name, def, err, type);
}

TOLUA_API int toluafix_is_object_of(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    return checkObject(L, lo, type, def, err, nullptr);
}

TOLUA_API void toluafix_error(lua_State* L, const char* msg, tolua_Error* err)
{
    if (msg[0] == '#' && err && !err->array && lua_type(L, err->index) == LUA_TUSERDATA) {
        const int lo = toluafix_detail::absoluteIndex(L, err->index);
        toluafix_detail::pushObjectClass(L, lo);
        if (!lua_getmetatable(L, lo)) {
            lua_pushnil(L);
        }
        if (!lua_rawequal(L, -1, -2)) {
            // tolua++ would name the metatable given
            lua_pop(L, 1);
            lua_rawget(L, LUA_REGISTRYINDEX);
            const char* provided = lua_isstring(L, -1) ? lua_tostring(L, -1) : "[undefined]";
            if (msg[1] == 'f') {
                luaL_error(L, "%s\n     argument #%d is '%s'; '%s' expected.\n", msg + 2, err->index, provided,
                           err->type);
            } else if (msg[1] == 'v') {
                luaL_error(L, "%s\n     value is '%s'; '%s' expected.\n", msg + 2, provided, err->type);
            }
        }
        lua_pop(L, 2);
    }
    tolua_error(L, msg, err);
}
