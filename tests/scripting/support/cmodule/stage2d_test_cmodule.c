/* A Lua C module as Lua 5.1 modules are built: linked against no Lua
   library, so that the Lua API it calls is the loading program's own. */

#include <lauxlib.h>
#include <lua.h>

/* sum(...) -> the sum of its numbers, and how many there were */
static int sum(lua_State* L)
{
    int n = lua_gettop(L);
    lua_Number total = 0;
    int i;
    for (i = 1; i <= n; ++i) {
        total += luaL_checknumber(L, i);
    }
    lua_pushnumber(L, total);
    lua_pushinteger(L, n);
    return 2;
}

/* repeat(text, n) -> a list of n copies of the text, and them joined */
static int repeat(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    int n = (int)luaL_checkinteger(L, 2);
    luaL_Buffer joined;
    int i;
    luaL_argcheck(L, n >= 0 && n <= 1000, 2, "0 to 1000");
    if (!lua_checkstack(L, 4)) {
        return luaL_error(L, "no stack");
    }
    lua_createtable(L, n, 0);
    luaL_buffinit(L, &joined);
    for (i = 1; i <= n; ++i) {
        lua_pushlstring(L, text, length);
        lua_rawseti(L, 3, i);
        luaL_addlstring(&joined, text, length);
    }
    luaL_pushresult(&joined);
    return 2;
}

/* rawset(t, key, value) -> t, written as C modules write into a table they
   are given (lfs.attributes(path, t) fills t so): lua_rawset, which no
   script function sees */
static int rawset(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

static const luaL_Reg functions[] = {
    { "sum", sum },
    { "repeat", repeat },
    { "rawset", rawset },
    { NULL, NULL },
};

int luaopen_stage2d_test_cmodule(lua_State* L)
{
    luaL_register(L, "stage2d_test_cmodule", functions);
    return 1;
}
