#ifndef STAGE2D_LUA_TOLUA_FIX_INTERNAL_H
#define STAGE2D_LUA_TOLUA_FIX_INTERNAL_H

// What the files of the host's layer over tolua++ (tolua_fix*.cpp) share;
// tolua_fix.h is what the rest of the host and the bindings see.

#include "tolua_fix.h"

namespace toluafix_detail {

#define TOLUA_WEAK_KEYS "toluafix_weak_keys"

inline int absoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// A field read needs no memory when the name is one of the state's strings
// already (a table filed under it), and runs no collector step, unlike a
// string push: the paths an object's death takes use it.
inline void pushRegistryTable(lua_State* L, const char* name)
{
    lua_getfield(L, LUA_REGISTRYINDEX, name);
}

// tolua++'s field of a class metatable (and of the registry) for its box of
// userdata by pointer; a name the state keeps (toluafix_push_kept_name).
extern const char kUboxName[];

// Gives the table at the top the weak mode `mode` ("k", "kv"), with one
// metatable for all tables of that mode, kept in the registry under `name`.
inline void setWeakMode(lua_State* L, const char* name, const char* mode)
{
    pushRegistryTable(L, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
}

// Gives the table at the top weak keys.
inline void setWeakKeys(lua_State* L)
{
    setWeakMode(L, TOLUA_WEAK_KEYS, "k");
}

#define TOLUA_WEAK_ENTRIES "toluafix_weak_entries"

// Gives the table at the top weak keys and values.
inline void setWeakEntries(lua_State* L)
{
    setWeakMode(L, TOLUA_WEAK_ENTRIES, "kv");
}

// Stores a new table (with weak keys when asked) in the registry under
// `name`, leaving it on the stack.
inline void makeRegistryTable(lua_State* L, const char* name, bool weakKeys)
{
    lua_newtable(L);
    if (weakKeys) {
        setWeakKeys(L);
    }
    lua_pushstring(L, name);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Replaces the key at the top with the registry's table under that key,
// made (with weak keys when asked) when there is none yet.
inline void pushRegistryTableAt(lua_State* L, bool weakKeys = false)
{
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        if (weakKeys) {
            setWeakKeys(L);
        }
        lua_pushvalue(L, -2);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_remove(L, -2);
}

// Pushes the registry table `name`; made when the state has none yet (one
// that never opened the id tables).
inline void pushOwnTable(lua_State* L, const char* name, bool weakKeys = false)
{
    lua_pushstring(L, name);
    pushRegistryTableAt(L, weakKeys);
}

// Whether tolua++ was told of the type (a user type name of the state).
inline bool isKnownType(lua_State* L, const char* type)
{
    luaL_getmetatable(L, type);
    const bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    return known;
}

// Pushes the class (metatable) the userdata at `lo` (an absolute index) was
// pushed with: its metatable, unless a script has given it another one
// since (debug.setmetatable); nil when it has none, false when it had none.
void pushObjectClass(lua_State* L, int lo);

// Records, before debug.setmetatable gives the userdata at `lo` the
// metatable at `mt` (absolute indexes; a table or nil), the class it was
// pushed with, which the checks go by from then on.
void recordMetatableChange(lua_State* L, int lo, int mt);

// The registered class name of the userdata at `lo` (an object of the
// script libraries: tolua++ keeps the name under its class metatable), or
// null for any other value, a userdata of another library included
// (tolua_fix_typecheck.cpp). The class is the one it was pushed with. The name lives as long as the state.
const char* className(lua_State* L, int lo);

// Parts (tolua_fix_parts.cpp): empties the userdata at `lo` (an absolute
// index) and drops it from the box of its class tree; empties the parts of
// the owner at `owner` (an absolute index: a script id or a script value).
bool emptyUserdata(lua_State* L, int lo);
void removeParts(lua_State* L, int owner);

// The peer of a part that keeps what it was read out of (tolua_fix_parts.cpp;
// its environment is then no peer of the script's): pushes it (nil for
// none) or sets it to the value at the top (a table or nil, popped). False,
// and nothing done, for any other value.
bool pushKeptPeer(lua_State* L, int lo);
bool setKeptPeer(lua_State* L, int lo);
// debug.setfenv (upvalue 1) on such a part sets its peer instead, so that it
// keeps what it holds.
int keptSetfenv(lua_State* L);
// Whether the value at `index` is the environment of such a part, whose
// metatable holds what the part keeps.
bool isKeeper(lua_State* L, int index);
// debug.getmetatable (upvalue 1) answers for such an environment what
// getmetatable does, so that no script reaches what the part keeps.
int keptGetmetatable(lua_State* L);

// Values held inline (tolua_fix_inline.cpp): sets whether the script owns
// the value at `lo`; false when that was so already.
bool takeInline(lua_State* L, int lo, bool owned);

// Put in place of the tolua table's functions by toluafix_open: the checked
// ownership functions (tolua_fix_ownership.cpp), the checked cast
// (tolua_fix_cast.cpp).
void wrapOwnershipFunctions(lua_State* L);
void replaceCast(lua_State* L);

} // namespace toluafix_detail

#endif
