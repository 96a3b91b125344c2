// The method lookup of class values: a fast path in front of tolua++'s own
// (see toluafix_install_fast_index).

#include <algorithm>
#include <vector>

#include "tolua_fix.h"

// Whether a found key may be returned without tolua++: it treats names that
// read as numbers as indexes.
static bool plainName(const char* name)
{
    const char c = *name;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Whether `name` (an interned string's text) is one of the field-getter
// names in upvalue 2: the addresses of the ".get" keys of the class and its
// bases (a null-ended array), or nil when there are none. Lua 5.1 interns
// every string, so one of those names is at one of those addresses; an
// address a collected name left behind only sends a lookup to tolua++.
static bool fieldName(lua_State* L, const char* name)
{
    const char* const* names = static_cast<const char* const*>(lua_touserdata(L, lua_upvalueindex(2)));
    for (; names && *names; ++names) {
        if (*names == name) {
            return true;
        }
    }
    return false;
}

// The bases a lookup walks without tolua++; a deeper tree goes to tolua++.
static const int kFastIndexBases = 15;

// upvalue 1: tolua++'s index handler, 2: the class's field-getter names
// (see fieldName), 3: the class's metatable, 4 on: its bases' metatables,
// nearest first, as they were when the library opened. Each class has its
// own handler; all are made anew by toluafix_install_fast_index whenever a
// library opens.
//
// Nothing found is remembered: each lookup reads the class and its bases
// as tolua++ does, so a name put into or taken out of any class on the way
// (rawset) is seen at once. The chain is read too, from the object's
// metatable up: where a script gave a class another metatable
// (setmetatable(CCLayer, mixin)), the level differs from the one above and
// tolua++ walks the new chain, as it does for an object with a peer.
static int fastIndex(lua_State* L)
{
    // a peer table (tolua.setpeer) or a key that is no plain name: tolua++
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        lua_getfenv(L, 1);
        if (plainName(name) && lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
            // stack: obj key env level; the walk keeps one level (and one
            // value) on the stack, within the 20 slots a C function may use
            lua_pushvalue(L, 1);
            for (int up = 3; up < 4 + kFastIndexBases; ++up) {
                if (!lua_getmetatable(L, -1) || !lua_rawequal(L, -1, lua_upvalueindex(up))) {
                    break;
                }
                lua_replace(L, -2);
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);
                if (lua_type(L, -1) != LUA_TNIL) {
                    return 1;
                }
                lua_pop(L, 1);
                // a field getter of that name on the way: tolua++ calls it
                if (up == 3 && fieldName(L, name)) {
                    break;
                }
            }
        }
        lua_settop(L, 2);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Pushes the field-getter names of the class whose metatable is at the top
// and of its bases (see fieldName), or nil when there are none, then the
// metatables of its bases, nearest first; answers how many bases it pushed.
static int pushFieldNamesAndBases(lua_State* L)
{
    std::vector<const char*> names;
    const int mt = lua_gettop(L);
    lua_pushnil(L); // the names' place
    int bases = 0;
    // the bases of a class are a short chain; a cycle made by a script ends
    for (int level = mt;; level = lua_gettop(L)) {
        lua_checkstack(L, 4);
        lua_pushliteral(L, ".get");
        lua_rawget(L, level);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                lua_pop(L, 1);
                if (lua_type(L, -1) == LUA_TSTRING) {
                    names.push_back(lua_tostring(L, -1));
                }
            }
        }
        lua_pop(L, 1);
        if (bases == kFastIndexBases || !lua_getmetatable(L, level)) {
            break;
        }
        ++bases;
    }
    if (!names.empty()) {
        names.push_back(nullptr);
        void* block = lua_newuserdata(L, names.size() * sizeof(const char*));
        std::copy(names.begin(), names.end(), static_cast<const char**>(block));
        lua_replace(L, mt + 1);
    }
    return bases;
}

TOLUA_API void toluafix_install_fast_index(lua_State* L)
{
    // this state may stand where a closed one stood
    ++toluafix_class_epoch;
    // tolua++'s handler, kept from the first call on
    lua_getfield(L, LUA_REGISTRYINDEX, "toluafix_class_index");
    lua_CFunction original = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!original) {
        lua_getfield(L, LUA_REGISTRYINDEX, "tolua_commonclass");
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        lua_getfield(L, -1, "__index");
        original = lua_tocfunction(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "toluafix_class_index");
        lua_pop(L, 1);
        if (!original) {
            return;
        }
    }
    // a handler for every class metatable, those installed before included
    // (this library may have given a class fields)
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            lua_getfield(L, -1, "__index");
            lua_CFunction handler = lua_tocfunction(L, -1);
            lua_pop(L, 1);
            if (handler == original || handler == fastIndex) {
                // stack: key mt
                const int mt = lua_gettop(L);
                lua_pushcfunction(L, original);
                lua_pushvalue(L, mt);
                const int bases = pushFieldNamesAndBases(L);
                // stack: key mt original mt names bases...; names before mt
                lua_pushvalue(L, mt + 3);
                lua_replace(L, mt + 2);
                lua_pushvalue(L, mt);
                lua_replace(L, mt + 3);
                lua_pushcclosure(L, fastIndex, 3 + bases);
                lua_setfield(L, mt, "__index");
            }
        }
        lua_pop(L, 1);
    }
}
