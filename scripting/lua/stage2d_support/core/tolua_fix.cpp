// The id tables: engine objects and Lua functions known by integers (see
// tolua_fix.h), and the emptying of a script value whose object died.

#include <cstdio>
#include <cstdlib>

#include "platform/CCCommon.h"
#include "tolua_fix_internal.h"

using namespace toluafix_detail;

// One counter for the whole process: an id is never given out twice, also
// across Lua states.
static int s_function_ref_id = 0;

// Pushes table[id] of the registry table `name`.
static void pushEntry(lua_State* L, const char* name, int id)
{
    pushRegistryTable(L, name);
    lua_pushinteger(L, id);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

const char toluafix_detail::kUboxName[] = "tolua_ubox";

// table[key] = nil for the key on top (popped), in the table below it, when
// there is such an entry: needs no memory.
static void clearField(lua_State* L)
{
    lua_pushvalue(L, -1);
    lua_rawget(L, -3);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return;
    }
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_rawset(L, -3);
}

// table[id] = nil in the registry table `name`, when it is there.
static void clearEntry(lua_State* L, const char* name, int id)
{
    pushRegistryTable(L, name);
    if (lua_istable(L, -1)) {
        lua_pushinteger(L, id);
        clearField(L);
    }
    lua_pop(L, 1);
}

TOLUA_API void toluafix_open(lua_State* L)
{
    ++toluafix_class_epoch;
    const char* names[] = {TOLUA_REFID_PTR_MAPPING, TOLUA_REFID_TYPE_MAPPING, TOLUA_REFID_OBJECT_MAPPING,
                           TOLUA_REFID_FUNCTION_MAPPING, TOLUA_REFID_SCRIPT_REFERENCES};
    for (const char* name : names) {
        makeRegistryTable(L, name, false);
        lua_pop(L, 1);
    }
    makeRegistryTable(L, TOLUA_REFID_PART_MAPPING, true);
    lua_pop(L, 1);
    // a part holds what it was read out of itself (see keepAlive)
    makeRegistryTable(L, TOLUA_BORROWED_VALUES, false);
    setWeakEntries(L);
    lua_pop(L, 1);
    toluafix_keep_name(L, kUboxName);
    wrapOwnershipFunctions(L);
    replaceCast(L);
}

TOLUA_API void toluafix_keep_name(lua_State* L, const char* name)
{
    lua_pushlightuserdata(L, const_cast<char*>(name));
    lua_pushstring(L, name);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

TOLUA_API void toluafix_push_kept_name(lua_State* L, const char* name)
{
    lua_pushlightuserdata(L, const_cast<char*>(name));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        lua_pushstring(L, name);
    }
}

TOLUA_API int toluafix_pushusertype_ccobject(lua_State* L, int refid, int* p_refid, void* ptr, const char* type)
{
    if (!ptr || !p_refid || !type) {
        lua_pushnil(L);
        return -1;
    }
    // tolua++ does not survive a push under a type it was never told of
    if (!isKnownType(L, type)) {
        lua_pushnil(L);
        return -1;
    }

    if (*p_refid == 0) {
        *p_refid = refid;
    }
    // Recorded on the first push into this state. The script id may be older
    // than the state (an object that outlived an engine): it is recorded all
    // the same, or its death would leave this state's userdata dangling.
    pushEntry(L, TOLUA_REFID_PTR_MAPPING, *p_refid);
    bool recorded = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!recorded) {
        pushRegistryTable(L, TOLUA_REFID_PTR_MAPPING);
        lua_pushinteger(L, *p_refid);
        lua_pushlightuserdata(L, ptr);
        lua_rawset(L, -3);
        lua_pop(L, 1);

        pushRegistryTable(L, TOLUA_REFID_TYPE_MAPPING);
        lua_pushinteger(L, *p_refid);
        lua_pushstring(L, type);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }

    tolua_pushusertype(L, ptr, type);
    return 0;
}

TOLUA_API int toluafix_clear_boxed(lua_State* L, void* ptr, const char* type)
{
    luaL_getmetatable(L, type);
    if (lua_istable(L, -1)) {
        toluafix_push_kept_name(L, kUboxName);
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        pushRegistryTable(L, kUboxName);
    }
    // stack: mt ubox
    int result = -3;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, ptr);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TUSERDATA) {
            // drop the entry first: the userdata may be of another tree's class
            lua_pushlightuserdata(L, ptr);
            lua_pushnil(L);
            lua_rawset(L, -4);
            const int value = lua_gettop(L);
            emptyUserdata(L, value);
            removeParts(L, value);
            result = 0;
        } else if (!lua_isnil(L, -1)) {
            result = -1;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return result;
}

TOLUA_API void toluafix_forget_userdata(lua_State* L, void* ptr, const char* type)
{
    if (!L || !ptr || !type) {
        return;
    }
    toluafix_clear_boxed(L, ptr, type);
    // nor is it collected any more
    pushRegistryTable(L, "tolua_gc");
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, ptr);
        clearField(L);
    }
    lua_pop(L, 1);
}

TOLUA_API void toluafix_ref_ccobject_by_refid(lua_State* L, int refid, int lo)
{
    const int index = absoluteIndex(L, lo);
    pushRegistryTable(L, TOLUA_REFID_OBJECT_MAPPING);
    lua_pushinteger(L, refid);
    lua_pushvalue(L, index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

TOLUA_API void toluafix_unref_ccobject_by_refid(lua_State* L, int refid)
{
    clearEntry(L, TOLUA_REFID_OBJECT_MAPPING, refid);
}

TOLUA_API void toluafix_push_ccobject_by_refid(lua_State* L, int refid)
{
    pushEntry(L, TOLUA_REFID_OBJECT_MAPPING, refid);
}

TOLUA_API int toluafix_remove_ccobject_by_refid(lua_State* L, int refid)
{
    if (refid == 0) {
        return -1;
    }
    toluafix_unref_ccobject_by_refid(L, refid);
    // the references scripts held go with it
    clearEntry(L, TOLUA_REFID_SCRIPT_REFERENCES, refid);
    lua_pushinteger(L, refid);
    removeParts(L, lua_gettop(L));
    lua_pop(L, 1);

    pushEntry(L, TOLUA_REFID_PTR_MAPPING, refid);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return -2;
    }
    void* ptr = lua_touserdata(L, -1);
    lua_pop(L, 1);
    clearEntry(L, TOLUA_REFID_PTR_MAPPING, refid);

    pushEntry(L, TOLUA_REFID_TYPE_MAPPING, refid);
    if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        stage2d::CCLog("[LUA ERROR] remove CCObject with NULL type, refid: %d, ptr: %p", refid, ptr);
        return -1;
    }
    // The type's text is used where it lies, kept on the stack meanwhile: a
    // copy would allocate, and this runs in the object's destructor.
    const char* type = lua_tostring(L, -1);
    clearEntry(L, TOLUA_REFID_TYPE_MAPPING, refid);
    int result = toluafix_clear_boxed(L, ptr, type);
    if (result == -1) {
        stage2d::CCLog("[LUA ERROR] remove CCObject with NULL userdata, refid: %d, ptr: %p, type: %s", refid,
                       ptr, type);
    }
    lua_pop(L, 1);
    return result;
}

TOLUA_API int toluafix_ref_function(lua_State* L, int lo, int def)
{
    if (!lua_isfunction(L, lo)) {
        return 0;
    }
    const int index = absoluteIndex(L, lo);
    int refid = ++s_function_ref_id;
    pushRegistryTable(L, TOLUA_REFID_FUNCTION_MAPPING);
    lua_pushinteger(L, refid);
    lua_pushvalue(L, index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return refid;
}

TOLUA_API void toluafix_get_function_by_refid(lua_State* L, int refid)
{
    pushEntry(L, TOLUA_REFID_FUNCTION_MAPPING, refid);
}

TOLUA_API void toluafix_remove_function_by_refid(lua_State* L, int refid)
{
    clearEntry(L, TOLUA_REFID_FUNCTION_MAPPING, refid);
}

TOLUA_API int toluafix_isfunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (lua_gettop(L) >= abs(lo) && lua_isfunction(L, lo)) {
        return 1;
    }
    err->index = lo;
    err->array = 0;
    err->type = "[not function]";
    return 0;
}
