// Parts: script values read out of another (a field, a reference a getter
// returns) or handed over to an engine object, marked as borrowed and
// emptied with their owner (see toluafix_mark_borrowed). The owner is an
// engine object's script id, or the
// script value at the root of what they were read out of; the registry's
// part table maps it to the set of its parts' userdata (weak keys, so a part
// no script holds goes, and so does the set of an owner value that went).

#include "tolua_fix_internal.h"

using namespace toluafix_detail;

// A part read out of a script value keeps that value (and the part it was
// read out of) alive through its own environment, which is followed only
// while the part is: held by a registry table, the link would keep the
// value, and everything its peer holds, for ever (Lua 5.1 has no
// ephemerons), the part included when the value's peer holds it. Such an
// environment, a keeper, is an empty table whose metatable holds the kept
// values (as keys) and leads reads and writes on to the part's peer, which
// tolua++ takes the keeper for; the peer is made at the first write.

// The keeper metatable's mark (its address).
static const char kKeeperMark = 0;

// Pushes the keeper metatable of the table at the top, replacing it; false
// (the table popped) when it is no keeper.
static bool replaceByKeeper(lua_State* L)
{
    if (lua_istable(L, -1) && lua_getmetatable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<char*>(&kKeeperMark));
        lua_rawget(L, -2);
        const bool keeper = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (keeper) {
            lua_remove(L, -2);
            return true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return false;
}

// Pushes the keeper metatable of the userdata at `lo`; false (nothing
// pushed) when its environment is no keeper.
static bool pushKeeper(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TUSERDATA) {
        return false;
    }
    lua_getfenv(L, lo);
    return replaceByKeeper(L);
}

bool toluafix_detail::isKeeper(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    if (!replaceByKeeper(L)) {
        return false;
    }
    lua_pop(L, 1);
    return true;
}

// Leads the keeper metatable at `keeper` to the peer at the top (popped), or
// to a new peer made at the first write for nil. (Set as by an assignment,
// so that Lua sees the changed metamethods.)
static int makePeer(lua_State* L);
static void leadTo(lua_State* L, int keeper)
{
    if (lua_isnil(L, -1)) {
        // one for all keepers, filed in the registry under the mark
        lua_pushlightuserdata(L, const_cast<char*>(&kKeeperMark));
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            lua_pushcfunction(L, makePeer);
            lua_pushlightuserdata(L, const_cast<char*>(&kKeeperMark));
            lua_pushvalue(L, -2);
            lua_rawset(L, LUA_REGISTRYINDEX);
        }
    } else {
        lua_pushvalue(L, -1);
    }
    lua_setfield(L, keeper, "__newindex");
    lua_setfield(L, keeper, "__index");
}

// __newindex of a keeper (at 1) that leads to no peer yet: the part's first
// write makes one.
static int makePeer(lua_State* L)
{
    lua_settop(L, 3);
    lua_getmetatable(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    leadTo(L, 4);
    lua_replace(L, 1);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// The userdata at `lo` (an absolute index) keeps the value at `kept` (an
// absolute index) alive while it lives itself. A peer it had before stays
// its peer.
static void keepAlive(lua_State* L, int lo, int kept)
{
    if (!pushKeeper(L, lo)) {
        lua_getfenv(L, lo);
        const bool peer = lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX);
        if (!peer) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
        lua_newtable(L);
        lua_newtable(L);
        const int keeper = lua_gettop(L);
        lua_pushlightuserdata(L, const_cast<char*>(&kKeeperMark));
        lua_pushboolean(L, 1);
        lua_rawset(L, keeper);
        // nor can a script give the empty table another one
        lua_pushboolean(L, 0);
        lua_setfield(L, keeper, "__metatable");
        lua_pushvalue(L, keeper);
        lua_setmetatable(L, -3);
        lua_insert(L, -2);
        lua_setfenv(L, lo);
        // stack: the peer before (or nil), the keeper
        lua_insert(L, -2);
        leadTo(L, lua_gettop(L) - 1);
    }
    lua_pushvalue(L, kept);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

bool toluafix_detail::pushKeptPeer(lua_State* L, int lo)
{
    if (!pushKeeper(L, lo)) {
        return false;
    }
    lua_getfield(L, -1, "__index");
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return true;
}

int toluafix_detail::keptSetfenv(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    if (setKeptPeer(L, 1)) {
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

int toluafix_detail::keptGetmetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    if (isKeeper(L, 1)) {
        // what getmetatable answers for it
        lua_getmetatable(L, 1);
        lua_pushliteral(L, "__metatable");
        lua_rawget(L, -2);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

bool toluafix_detail::setKeptPeer(lua_State* L, int lo)
{
    if (!pushKeeper(L, lo)) {
        return false;
    }
    lua_insert(L, -2);
    leadTo(L, lua_gettop(L) - 1);
    lua_pop(L, 1);
    return true;
}

// Adds the userdata at `part` to the parts of the owner at `owner` (absolute
// indexes).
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

// Drops the userdata at `part` from the parts of the owner at `owner`
// (absolute indexes).
static void dropPart(lua_State* L, int owner, int part)
{
    pushRegistryTable(L, TOLUA_REFID_PART_MAPPING);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, owner);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, part);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Empties the userdata at `lo` (an absolute index) and drops it from the box
// of its class tree, so the pointer it held is pushed anew next time. False
// when it was empty already.
bool toluafix_detail::emptyUserdata(lua_State* L, int lo)
{
    void** box = static_cast<void**>(lua_touserdata(L, lo));
    if (!box || !*box) {
        return false;
    }
    void* ptr = *box;
    *box = nullptr;
    // the box of the class tree it was pushed into
    pushObjectClass(L, lo);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return true;
    }
    toluafix_push_kept_name(L, kUboxName);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        pushRegistryTable(L, kUboxName);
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
    return true;
}

// Empties the parts of the owner at `owner` (an absolute index) and forgets
// them, and so on down: a value read out of a part is a part of that part too.
void toluafix_detail::removeParts(lua_State* L, int owner)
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
            const int part = lua_gettop(L);
            // one emptied already has had its parts emptied
            if (emptyUserdata(L, part)) {
                removeParts(L, part);
            }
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
            if (!lua_rawequal(L, -1, owner) && !lua_rawequal(L, owner, lo)) {
                // and of the part it was read out of, which stays while
                // this one lives: an engine object that frees that part
                // finds it by its pointer, and empties this one through it
                recordPart(L, owner, lo);
                keepAlive(L, lo, owner);
            }
            if (lua_type(L, -1) == LUA_TUSERDATA) {
                keepAlive(L, lo, lua_gettop(L)); // a root value
            }
            lua_pushvalue(L, lo);
            lua_insert(L, -2);
            lua_rawset(L, borrowed);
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

// Pushes the mark of the userdata at `lo` (see toluafix_mark_borrowed): an
// engine object's id, the root value, true, or nil for a value not borrowed.
static void pushMark(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TUSERDATA) {
        lua_pushnil(L);
        return;
    }
    lo = absoluteIndex(L, lo);
    pushRegistryTable(L, TOLUA_BORROWED_VALUES);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, lo);
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    lua_remove(L, -2);
}

TOLUA_API int toluafix_is_borrowed(lua_State* L, int lo)
{
    pushMark(L, lo);
    const int borrowed = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return borrowed;
}

// Makes the userdata at `lo` (an absolute index) a part of the engine object
// with the script id `refid`, and no longer one of what held it before.
static void adoptPart(lua_State* L, int lo, int refid)
{
    pushOwnTable(L, TOLUA_BORROWED_VALUES, true);
    const int borrowed = lua_gettop(L);
    lua_pushvalue(L, lo);
    lua_rawget(L, borrowed);
    if (lua_type(L, -1) == LUA_TNUMBER || lua_type(L, -1) == LUA_TUSERDATA) {
        dropPart(L, lua_gettop(L), lo);
    }
    lua_pop(L, 1);
    lua_pushinteger(L, refid);
    recordPart(L, lua_gettop(L), lo);
    // borrowed; a value read out of it is a part of the object too
    lua_pushvalue(L, lo);
    lua_insert(L, -2);
    lua_rawset(L, borrowed);
    lua_pop(L, 1);
}

// Records the engine object in this state, so that its death is reported
// here; false (nothing on the stack) when it cannot be.
static bool recordObject(lua_State* L, int refid, int* p_refid, void* object)
{
    if (toluafix_pushusertype_ccobject(L, refid, p_refid, object, "CCObject") != 0) {
        lua_pop(L, 1);
        return false;
    }
    lua_pop(L, 1);
    return true;
}

TOLUA_API int toluafix_pushusertype_ccobject_part(lua_State* L, int refid, int* p_refid, void* object, void* part,
                                                  const char* type)
{
    if (!object || !part || !p_refid || !type) {
        lua_pushnil(L);
        return -1;
    }
    if (!isKnownType(L, type) || !recordObject(L, refid, p_refid, object)) {
        lua_pushnil(L);
        return -1;
    }
    tolua_pushusertype(L, part, type);
    adoptPart(L, lua_gettop(L), *p_refid);
    return 0;
}

void toluafix_adopt_part(lua_State* L, ::stage2d::CCObject* object, int lo)
{
    if (!object || lua_type(L, lo) != LUA_TUSERDATA || !tolua_tousertype(L, lo, nullptr)) {
        return;
    }
    lo = absoluteIndex(L, lo);
    if (recordObject(L, static_cast<int>(object->m_uID), &object->m_nLuaID, object)) {
        adoptPart(L, lo, object->m_nLuaID);
    }
}

int toluafix_part_owner(lua_State* L, int lo)
{
    pushMark(L, lo);
    const int refid = lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tointeger(L, -1)) : 0;
    lua_pop(L, 1);
    return refid;
}

void toluafix_forget_part(lua_State* L, ::stage2d::CCObject* object, void* ptr)
{
    if (!object || !ptr || object->m_nLuaID == 0) {
        return;
    }
    pushRegistryTable(L, TOLUA_REFID_PART_MAPPING);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushinteger(L, object->m_nLuaID);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        const int parts = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, parts) != 0) {
            lua_pop(L, 1);
            const int part = lua_gettop(L);
            void** box = static_cast<void**>(lua_touserdata(L, part));
            if (box && *box == ptr) {
                // clearing the entry being visited keeps the walk valid
                lua_pushvalue(L, part);
                lua_pushnil(L);
                lua_rawset(L, parts);
                if (emptyUserdata(L, part)) {
                    removeParts(L, part);
                }
            }
        }
    }
    lua_pop(L, 2);
}
