// Values held inside their script value: one userdata, freed with it (see
// toluafix_new_inline).

#include "tolua_fix_internal.h"

using namespace toluafix_detail;

// A value held inline: its pointer, the value (Lua aligns a userdata's
// memory for any basic type, so right after the pointer it is aligned as a
// pointer), and a byte that tells whether the script owns it.
static const size_t kInlineOffset = sizeof(void*);

static unsigned char* inlineOwnedFlag(lua_State* L, int lo)
{
    return static_cast<unsigned char*>(lua_touserdata(L, lo)) + lua_objlen(L, lo) - 1;
}

bool toluafix_detail::takeInline(lua_State* L, int lo, bool owned)
{
    unsigned char* flag = inlineOwnedFlag(L, lo);
    if (static_cast<bool>(*flag) == owned) {
        return false;
    }
    *flag = owned;
    return true;
}

TOLUA_API void* toluafix_new_inline(lua_State* L, size_t size, const toluafix_type* type, int owned)
{
    char* block = static_cast<char*>(lua_newuserdata(L, kInlineOffset + size + 1));
    if (!toluafix_push_metatable(L, type)) {
        lua_remove(L, -2);
        return nullptr; // nil is on the stack
    }
    void* value = block + kInlineOffset;
    *reinterpret_cast<void**>(block) = value;
    block[kInlineOffset + size] = owned ? 1 : 0;
    lua_setmetatable(L, -2);
    // no peer, as tolua++ marks it
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
    return value;
}

TOLUA_API int toluafix_is_inline(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TUSERDATA) {
        return 0;
    }
    char* box = static_cast<char*>(lua_touserdata(L, lo));
    return lua_objlen(L, lo) > kInlineOffset && *reinterpret_cast<void**>(box) == box + kInlineOffset;
}

TOLUA_API void toluafix_values_inline(lua_State* L, const char* type)
{
    for (int twin = 0; twin < 2; ++twin) {
        if (twin) {
            lua_pushfstring(L, "const %s", type);
            lua_rawget(L, LUA_REGISTRYINDEX);
        } else {
            luaL_getmetatable(L, type);
        }
        if (lua_istable(L, -1)) {
            lua_pushliteral(L, "__gc");
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
}
