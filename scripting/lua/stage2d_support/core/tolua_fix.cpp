#include "tolua_fix.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

// One counter for the whole process: an id is never given out twice, also
// across Lua states.
static int s_function_ref_id = 0;

static void pushRegistryTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Pushes table[id] of the registry table `name`.
static void pushEntry(lua_State* L, const char* name, int id)
{
    pushRegistryTable(L, name);
    lua_pushinteger(L, id);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// table[id] = nil in the registry table `name`.
static void clearEntry(lua_State* L, const char* name, int id)
{
    pushRegistryTable(L, name);
    lua_pushinteger(L, id);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

#define TOLUA_WEAK_KEYS "toluafix_weak_keys"

// Gives the table at the top weak keys (one metatable for all such tables).
static void setWeakKeys(lua_State* L)
{
    pushRegistryTable(L, TOLUA_WEAK_KEYS);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_pushstring(L, TOLUA_WEAK_KEYS);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_setmetatable(L, -2);
}

// Stores a new table (with weak keys when asked) in the registry under
// `name`, leaving it on the stack.
static void makeRegistryTable(lua_State* L, const char* name, bool weakKeys)
{
    lua_newtable(L);
    if (weakKeys) {
        setWeakKeys(L);
    }
    lua_pushstring(L, name);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the registry table `name`; made when the state has none yet (one
// that never opened the id tables).
static void pushOwnTable(lua_State* L, const char* name, bool weakKeys = false)
{
    pushRegistryTable(L, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        makeRegistryTable(L, name, weakKeys);
    }
}

// The reference count table.
static void pushReferenceTable(lua_State* L)
{
    pushOwnTable(L, TOLUA_REFID_SCRIPT_REFERENCES);
}

// tolua.inherit and tolua.setpeer of the tolua++ runtime use their
// arguments unchecked (a raw set into argument 1, a new environment from
// argument 2): these wrappers check them, then call the runtime's own.
static int checkedInherit(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 0);
    return 0;
}

static int checkedSetpeer(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TUSERDATA);
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TTABLE);
    }
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 0);
    return 0;
}

static unsigned char* inlineOwnedFlag(lua_State* L, int lo);

// Sets whether the script owns the value held inline at `lo`; false when
// that was so already.
static bool takeInline(lua_State* L, int lo, bool owned)
{
    unsigned char* flag = inlineOwnedFlag(L, lo);
    if (static_cast<bool>(*flag) == owned) {
        return false;
    }
    *flag = owned;
    return true;
}

// tolua.releaseownership: a value held inline is freed with its script
// value in any case; only its mark changes.
static int checkedReleaseownership(lua_State* L)
{
    if (toluafix_is_inline(L, 1)) {
        lua_pushboolean(L, takeInline(L, 1, false));
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// tolua.takeownership hands a value to its class's collector, or to a plain
// free() when the class has none: for an engine object that gives up a
// reference the script does not hold (a pool's, a parent's) or frees a
// reference-counted object outright. Engine objects are refused; scripts give
// back their references with release.
static int checkedTakeownership(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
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
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// A value held inline: its pointer, the value (Lua aligns a userdata's
// memory for any basic type, so right after the pointer it is aligned as a
// pointer), and a byte that tells whether the script owns it.
static const size_t kInlineOffset = sizeof(void*);

static unsigned char* inlineOwnedFlag(lua_State* L, int lo)
{
    return static_cast<unsigned char*>(lua_touserdata(L, lo)) + lua_objlen(L, lo) - 1;
}

// Whether tolua++ was told of the type (a user type name of the state).
static bool isKnownType(lua_State* L, const char* type)
{
    luaL_getmetatable(L, type);
    bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    return known;
}

#define TOLUA_CAST_ENTRIES "toluafix_cast_entries"

void toluafix_register_cast(lua_State* L, const char* type, const toluafix_cast_entry* entry)
{
    pushOwnTable(L, TOLUA_CAST_ENTRIES);
    lua_pushstring(L, type);
    lua_pushlightuserdata(L, const_cast<toluafix_cast_entry*>(entry));
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

static const toluafix_cast_entry* castEntry(lua_State* L, const std::string& type)
{
    pushRegistryTable(L, TOLUA_CAST_ENTRIES);
    const toluafix_cast_entry* entry = nullptr;
    if (lua_istable(L, -1)) {
        lua_pushstring(L, type.c_str());
        lua_rawget(L, -2);
        entry = static_cast<const toluafix_cast_entry*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return entry;
}

static std::string withoutConst(const char* type)
{
    std::string name(type);
    return name.compare(0, 6, "const ") == 0 ? name.substr(6) : name;
}

// Whether the registered class `name` is `base` or derives from it.
static bool classIsA(lua_State* L, const std::string& name, const std::string& base)
{
    luaL_getmetatable(L, name.c_str());
    const bool is = toluafix_metatable_is_a(L, -1, base.c_str()) != 0;
    lua_pop(L, 1);
    return is;
}

// Pushes `value`, of the class `type`, found inside the object the script
// value at 1 holds: tracked with its engine object when there is one.
static void pushCastValue(lua_State* L, void* value, const char* type, const toluafix_cast_entry* entry)
{
    stage2d::CCObject* object = entry && entry->toObject ? entry->toObject(value) : nullptr;
    if (!object) {
        tolua_pushusertype(L, value, type);
    } else if (value == static_cast<void*>(object)) {
        toluafix_pushusertype_ccobject(L, static_cast<int>(object->m_uID), &object->m_nLuaID, value, type);
    } else {
        toluafix_pushusertype_ccobject_part(L, static_cast<int>(object->m_uID), &object->m_nLuaID, object, value,
                                            type);
    }
}

// tolua.cast hands out the pointer a script value holds under any class name
// it is given: an object cast to a class it is not, then used, corrupts
// memory. Here a cast to one of the value's own classes (itself, a base) is
// tolua++'s; a cast down or across is checked against the native object and
// gives nil when the object is not of the class; anything else gives nil.
static int checkedCast(lua_State* L)
{
    const char* target = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    if (!target || !isKnownType(L, target) || lua_type(L, 1) != LUA_TUSERDATA) {
        // a raw pointer (light userdata) says nothing of what it points to
        lua_pushnil(L);
        return 1;
    }
    void* value = tolua_tousertype(L, 1, nullptr);
    if (!value || !lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_rawget(L, LUA_REGISTRYINDEX);
    const char* own = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    const std::string from = own ? withoutConst(own) : std::string();
    lua_pop(L, 1);
    const std::string to = withoutConst(target);
    if (from.empty()) {
        lua_pushnil(L);
        return 1;
    }
    if (toluafix_is_inline(L, 1)) {
        // a value held inside its script value is of its own class only, and
        // a second script value pointing into it would outlive it
        if (classIsA(L, from, to)) {
            lua_pushvalue(L, 1);
        } else {
            lua_pushnil(L);
        }
        return 1;
    }
    if (classIsA(L, from, to)) {
        tolua_pushusertype(L, value, target);
        return 1;
    }
    const toluafix_cast_entry* fromEntry = castEntry(L, from);
    const toluafix_cast_entry* toEntry = castEntry(L, to);
    void* cast = nullptr;
    if (toEntry && classIsA(L, to, from)) {
        // down the class tree: script classes follow the native primary
        // bases, so the value's pointer is also its root class's
        cast = toEntry->fromRoot ? toEntry->fromRoot(value) : nullptr;
    } else if (fromEntry && toEntry && fromEntry->toObject && toEntry->fromObject) {
        // across, to another base of the same engine object
        stage2d::CCObject* object = fromEntry->toObject(value);
        cast = object ? toEntry->fromObject(object) : nullptr;
    }
    if (!cast) {
        lua_pushnil(L);
        return 1;
    }
    pushCastValue(L, cast, target, toEntry);
    return 1;
}

static int absoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Parts: the script values read out of an owner, emptied with it. The
// owner is an engine object's script id, or the script value they were read
// out of; parts[owner] is the set of their userdata (weak keys, so a part no
// script holds goes, and so does a set whose owner value went).
static void recordPart(lua_State* L, int owner, int part)
{
    pushOwnTable(L, TOLUA_REFID_PART_MAPPING, true);
    lua_pushvalue(L, owner);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        setWeakKeys(L);
        lua_pushvalue(L, owner);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushvalue(L, part);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

// Empties the userdata at `lo` (an absolute index) and drops it from the box
// of its class tree, so the pointer it held is pushed anew next time.
static void emptyUserdata(lua_State* L, int lo)
{
    void** box = static_cast<void**>(lua_touserdata(L, lo));
    if (!box || !*box) {
        return;
    }
    void* ptr = *box;
    *box = nullptr;
    if (!lua_getmetatable(L, lo)) {
        return;
    }
    lua_pushliteral(L, "tolua_ubox");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        pushRegistryTable(L, "tolua_ubox");
    }
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, ptr);
        lua_rawget(L, -2);
        const bool boxed = lua_rawequal(L, -1, lo);
        lua_pop(L, 1);
        if (boxed) {
            lua_pushlightuserdata(L, ptr);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 2);
}

// Empties the parts of the owner at `owner` (an absolute index) and forgets them.
static void removeParts(lua_State* L, int owner)
{
    pushRegistryTable(L, TOLUA_REFID_PART_MAPPING);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, owner);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_pop(L, 1);
            emptyUserdata(L, lua_gettop(L));
        }
        lua_pushvalue(L, owner);
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
}

TOLUA_API void toluafix_empty_parts(lua_State* L, int lo)
{
    if (lua_type(L, lo) == LUA_TUSERDATA) {
        removeParts(L, absoluteIndex(L, lo));
    }
}

TOLUA_API void toluafix_mark_borrowed(lua_State* L, int lo, int owner)
{
    if (lua_type(L, lo) != LUA_TUSERDATA) {
        return;
    }
    lo = absoluteIndex(L, lo);
    owner = owner ? absoluteIndex(L, owner) : 0;
    pushOwnTable(L, TOLUA_BORROWED_VALUES, true);
    const int borrowed = lua_gettop(L);
    bool rooted = false;
    if (owner && lua_type(L, owner) == LUA_TUSERDATA) {
        // the owner's own owner when that is a part too: an engine object's
        // id, or the script value at the root
        lua_pushvalue(L, owner);
        lua_rawget(L, borrowed);
        if (lua_type(L, -1) != LUA_TNUMBER && lua_type(L, -1) != LUA_TUSERDATA) {
            lua_pop(L, 1);
            lua_pushvalue(L, owner);
        }
        // a value of the same class tree at its owner's address is its owner
        rooted = !lua_rawequal(L, -1, lo);
        if (rooted) {
            recordPart(L, lua_gettop(L), lo);
            lua_pushvalue(L, lo);
            lua_insert(L, -2);
            lua_rawset(L, borrowed); // the mark holds a root value alive
        } else {
            lua_pop(L, 1);
        }
    }
    if (!rooted) {
        lua_pushvalue(L, lo);
        lua_rawget(L, borrowed);
        const bool marked = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!marked) {
            lua_pushvalue(L, lo);
            lua_pushboolean(L, 1);
            lua_rawset(L, borrowed);
        }
    }
    lua_pop(L, 1);
}

TOLUA_API int toluafix_metatable_is_a(lua_State* L, int index, const char* base)
{
    if (index < 0 && index > LUA_REGISTRYINDEX) {
        index = lua_gettop(L) + index + 1;
    }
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

TOLUA_API int toluafix_is_borrowed(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TUSERDATA) {
        return 0;
    }
    lo = lo < 0 ? lua_gettop(L) + lo + 1 : lo;
    lua_pushstring(L, TOLUA_BORROWED_VALUES);
    lua_rawget(L, LUA_REGISTRYINDEX);
    int borrowed = 0;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, lo);
        lua_rawget(L, -2);
        borrowed = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return borrowed;
}

static void wrapToluaFunction(lua_State* L, const char* name, lua_CFunction wrapper)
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

TOLUA_API void toluafix_open(lua_State* L)
{
    ++toluafix_class_epoch;
    const char* names[] = {TOLUA_REFID_PTR_MAPPING, TOLUA_REFID_TYPE_MAPPING, TOLUA_REFID_OBJECT_MAPPING,
                           TOLUA_REFID_FUNCTION_MAPPING, TOLUA_REFID_SCRIPT_REFERENCES};
    for (const char* name : names) {
        makeRegistryTable(L, name, false);
        lua_pop(L, 1);
    }
    for (const char* name : {TOLUA_REFID_PART_MAPPING, TOLUA_BORROWED_VALUES}) {
        makeRegistryTable(L, name, true);
        lua_pop(L, 1);
    }
    wrapToluaFunction(L, "inherit", checkedInherit);
    wrapToluaFunction(L, "setpeer", checkedSetpeer);
    wrapToluaFunction(L, "takeownership", checkedTakeownership);
    wrapToluaFunction(L, "releaseownership", checkedReleaseownership);
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, checkedCast);
        lua_setfield(L, -2, "cast");
    }
    lua_pop(L, 1);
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
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        pushRegistryTable(L, "tolua_ubox");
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

TOLUA_API int toluafix_pushusertype_ccobject_part(lua_State* L, int refid, int* p_refid, void* object, void* part,
                                                  const char* type)
{
    if (!object || !part || !p_refid || !type) {
        lua_pushnil(L);
        return -1;
    }
    if (!isKnownType(L, type)) {
        lua_pushnil(L);
        return -1;
    }
    // the object itself must be recorded for its death to be reported here
    if (toluafix_pushusertype_ccobject(L, refid, p_refid, object, "CCObject") != 0) {
        return -1; // nil is on the stack
    }
    lua_pop(L, 1);

    tolua_pushusertype(L, part, type);
    const int value = lua_gettop(L);
    lua_pushinteger(L, *p_refid);
    recordPart(L, value + 1, value);
    // borrowed; a value read out of it is a part of the object too
    pushOwnTable(L, TOLUA_BORROWED_VALUES, true);
    lua_pushvalue(L, value);
    lua_pushvalue(L, value + 1);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    return 0;
}

TOLUA_API void toluafix_ref_ccobject_by_refid(lua_State* L, int refid, int lo)
{
    int index = lo < 0 && lo > LUA_REGISTRYINDEX ? lua_gettop(L) + lo + 1 : lo;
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
    pushReferenceTable(L);
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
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
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        printf("[LUA ERROR] remove CCObject with NULL type, refid: %d, ptr: %p\n", refid, ptr);
        return -1;
    }
    std::string type = lua_tostring(L, -1);
    lua_pop(L, 1);
    clearEntry(L, TOLUA_REFID_TYPE_MAPPING, refid);
    int result = toluafix_clear_boxed(L, ptr, type.c_str());
    if (result == -1) {
        printf("[LUA ERROR] remove CCObject with NULL userdata, refid: %d, ptr: %p, type: %s\n", refid, ptr,
               type.c_str());
    }
    return result;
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
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

TOLUA_API int toluafix_ref_function(lua_State* L, int lo, int def)
{
    if (!lua_isfunction(L, lo)) {
        return 0;
    }
    int index = lo < 0 && lo > LUA_REGISTRYINDEX ? lua_gettop(L) + lo + 1 : lo;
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
    void* key = type->classes;
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, key);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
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
// nearest first (a class's bases are fixed when it is registered). Each
// class has its own handler; all are made anew by
// toluafix_install_fast_index whenever a library opens.
//
// Nothing found is remembered: each lookup reads the class and its bases
// as tolua++ does, so a name put into or taken out of any class on the way
// (rawset) is seen at once.
static int fastIndex(lua_State* L)
{
    // a peer table (tolua.setpeer) or a key that is no plain name: tolua++
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        lua_getfenv(L, 1);
        if (plainName(name) && lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
            // stack: obj key env; the class's own table first
            lua_pushvalue(L, 2);
            lua_rawget(L, lua_upvalueindex(3));
            if (lua_type(L, -1) != LUA_TNIL) {
                return 1;
            }
            // a field getter of that name on the way: tolua++ calls it.
            // Otherwise only the plain lookups along the bases remain, each
            // leaving one slot (within the 20 a C function may use).
            if (!fieldName(L, name)) {
                for (int base = 4; base < 4 + kFastIndexBases && lua_istable(L, lua_upvalueindex(base)); ++base) {
                    lua_pushvalue(L, 2);
                    lua_rawget(L, lua_upvalueindex(base));
                    if (lua_type(L, -1) != LUA_TNIL) {
                        return 1;
                    }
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
