// The method lookup of class values: a fast path in front of tolua++'s own
// (see toluafix_install_fast_index).

#include <algorithm>
#include <vector>

#include "tolua_fix_internal.h"

// Whether the name starts with `prefix` (lower case), in any case.
static bool startsWithAnyCase(const char* name, const char* prefix)
{
    for (; *prefix; ++name, ++prefix) {
        if ((*name | 0x20) != *prefix) {
            return false;
        }
    }
    return true;
}

// Whether a found key may be returned without tolua++: it treats names that
// read as numbers as indexes, "inf" and "nan" among them (the reading is
// asked only of names that start so: it is slow).
static bool plainName(lua_State* L, const char* name)
{
    const char c = *name;
    if (startsWithAnyCase(name, "inf") || startsWithAnyCase(name, "nan")) {
        return !lua_isnumber(L, 2);
    }
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// What a class's handler keeps beside its chain (upvalue 2, a userdata):
// when its bases were last seen linked as registered, and its field-getter
// names. Where a name was found is not kept: a name can be put into a class
// on the way without any event (a C module's lua_rawset into a class table,
// an assignment once a script took __newindex out of a base), so only
// reading the classes again finds it.
struct ClassChain {
    // s_relinks when they were
    unsigned seen;
    // how many bases' metatables follow the class's among the upvalues
    int bases;
    // the addresses of the ".get" keys of the class and its bases, null-ended
    // (stored after this record, in the same block)
    const char** names;
};

// Whether `name` (an interned string's text) is one of the class's
// field-getter names. Lua 5.1 interns every string, so one of those names
// is at one of those addresses; an address a collected name left behind
// only sends a lookup to tolua++.
static bool fieldName(const ClassChain* chain, const char* name)
{
    for (const char* const* names = chain->names; *names; ++names) {
        if (*names == name) {
            return true;
        }
    }
    return false;
}

// Changes whenever a script may have changed a link of a class's chain of
// metatables (see setMetatable), in any state.
static unsigned s_relinks = 0;

// The bases a lookup walks without tolua++; a deeper tree goes to tolua++.
static const int kFastIndexBases = 15;

// Whether the class's metatables (upvalues 3 on) are still linked as they
// were registered: a script may have given one of them another metatable.
static bool registeredChain(lua_State* L)
{
    for (int up = 3; lua_istable(L, lua_upvalueindex(up + 1)); ++up) {
        if (!lua_getmetatable(L, lua_upvalueindex(up))) {
            return false;
        }
        const bool same = lua_rawequal(L, -1, lua_upvalueindex(up + 1));
        lua_pop(L, 1);
        if (!same) {
            return false;
        }
    }
    return true;
}

// Lua's bound on a chain of index handlers (MAXTAGLOOP): a script may link
// class metatables into a circle (setmetatable(CCNode, CCLayer)), which
// tolua++'s handlers, walking the chain until it ends or has what they look
// for, would follow for ever.
static const int kMaxTagLoop = 100;

// Whether the chain of metatables above the value at `index` ends within
// that bound (two stack slots).
static bool chainEnds(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    for (int level = 0; level < kMaxTagLoop; ++level) {
        if (!lua_getmetatable(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        lua_replace(L, -2);
    }
    lua_pop(L, 1);
    return false;
}

// What tolua++'s handlers look for at each level of a value's chain, and
// stop at: the key (a name, or its field getter; an index getter for a
// number), the key's setter, or an operator.
enum class Wanted { Field, Setter, Operator };

// Whether a level of the chain above the value at 1, within Lua's bound,
// has what the handler looks for: for the key at 2, or the operator `op`
// (raw reads only, so asking runs nothing).
static bool foundOnChain(lua_State* L, Wanted wanted, const char* op)
{
    const bool number = wanted != Wanted::Operator && lua_isnumber(L, 2);
    const int top = lua_gettop(L);
    lua_pushvalue(L, 1);
    bool found = false;
    for (int level = 0; !found && level < kMaxTagLoop && lua_getmetatable(L, top + 1); ++level) {
        lua_replace(L, top + 1);
        const int mt = top + 1;
        if (wanted == Wanted::Operator) {
            lua_pushstring(L, op);
            lua_rawget(L, mt);
            found = lua_isfunction(L, -1);
        } else if (number) {
            lua_pushstring(L, wanted == Wanted::Field ? ".geti" : ".seti");
            lua_rawget(L, mt);
            found = lua_isfunction(L, -1);
        } else {
            if (wanted == Wanted::Field) {
                lua_pushvalue(L, 2);
                lua_rawget(L, mt);
                found = !lua_isnil(L, -1);
                lua_pop(L, 1);
            }
            if (!found) {
                lua_pushstring(L, wanted == Wanted::Field ? ".get" : ".set");
                lua_rawget(L, mt);
                if (lua_istable(L, -1)) {
                    lua_pushvalue(L, 2);
                    lua_rawget(L, -2);
                    found = lua_iscfunction(L, -1) || (wanted == Wanted::Field && lua_istable(L, -1));
                }
            }
        }
        lua_settop(L, top + 1);
    }
    lua_settop(L, top);
    return found;
}

// tolua++'s lookup on an object (at 1, the key at 2) whose chain does not
// end: left to tolua++ when a level has the key, which it stops at; else
// the object's peer, read once, and then Lua's error.
static int boundedIndex(lua_State* L, lua_CFunction original)
{
    lua_settop(L, 2);
    if (foundOnChain(L, Wanted::Field, nullptr)) {
        lua_pushcfunction(L, original);
        lua_insert(L, 1);
        lua_call(L, 2, 1);
        return 1;
    }
    lua_getfenv(L, 1);
    if (lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
        lua_pushvalue(L, 2);
        lua_gettable(L, -2);
        if (!lua_isnil(L, -1)) {
            return 1;
        }
    }
    return luaL_error(L, "loop in gettable");
}

// upvalue 1: tolua++'s index handler, 2: the class's ClassChain, 3: the
// class's metatable, 4 on: its bases' metatables, nearest first, as they
// were when the library opened. Each class has its own handler; all are
// made anew by toluafix_install_fast_index whenever a library opens.
//
// Nothing found is remembered: each lookup reads the class and its bases
// as tolua++ does, so a name put into or taken out of any class on the way
// (an assignment, rawset, a C module's lua_rawset) is seen at once. A name
// found in a base is returned only while
// the class's metatables are linked as registered, which is checked again
// after anything may have changed a link (s_relinks): where a
// script gave a class another metatable (setmetatable(CCLayer, mixin)),
// tolua++ walks the new chain, as it does for an object with a peer.
static int fastIndex(lua_State* L)
{
    // a peer table (tolua.setpeer) or a key that is no plain name: tolua++.
    // Only the bindings' objects have the registry as their environment
    // (a class table, indexed through its base, has none), so that test
    // also tells an object.
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        lua_getfenv(L, 1);
        if (plainName(L, name) && lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
            // stack: obj key env; the class's own table first
            lua_pushvalue(L, 2);
            lua_rawget(L, lua_upvalueindex(3));
            if (lua_type(L, -1) != LUA_TNIL) {
                return 1;
            }
            // a field getter of that name on the way: tolua++ calls it.
            // Otherwise only the plain lookups along the bases remain, each
            // leaving one slot (within the 20 a C function may use).
            ClassChain* chain = static_cast<ClassChain*>(lua_touserdata(L, lua_upvalueindex(2)));
            if (!fieldName(chain, name)) {
                for (int base = 4; base < 4 + chain->bases; ++base) {
                    lua_pushvalue(L, 2);
                    lua_rawget(L, lua_upvalueindex(base));
                    if (lua_type(L, -1) != LUA_TNIL) {
                        if (chain->seen != s_relinks) {
                            if (!registeredChain(L)) {
                                break;
                            }
                            chain->seen = s_relinks;
                        }
                        return 1;
                    }
                }
            }
        }
        lua_settop(L, 2);
    }
    // tolua++ walks an object's chain (a class table's it does not). One
    // linked as registered, all of it, ends: its end had no metatable then,
    // and a class given one since counts as a change of links.
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        const ClassChain* chain = static_cast<ClassChain*>(lua_touserdata(L, lua_upvalueindex(2)));
        const bool ends = chain->seen == s_relinks && chain->bases < kFastIndexBases;
        if (!ends && !chainEnds(L, 1)) {
            return boundedIndex(L, lua_tocfunction(L, lua_upvalueindex(1)));
        }
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// tolua++'s other class events (upvalue 1) that walk the chain of the value
// they are called for (assignments, operators, comparisons), behind the same
// bound; upvalue 2 names the operator looked for (none: the key's setter).
// Where a chain does not end and no level within the bound has it, Lua's
// error instead (an assignment to a class table, which calls its event
// again a level up, meets it too).
static int boundedEvent(lua_State* L)
{
    if (!chainEnds(L, 1)) {
        const char* op = lua_tostring(L, lua_upvalueindex(2));
        if (!foundOnChain(L, op ? Wanted::Operator : Wanted::Setter, op)) {
            return luaL_error(L, op ? "loop in gettable" : "loop in settable");
        }
    }
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L);
}

// tolua++'s collection event (upvalue 1), run on an object as the class it
// was pushed with: that class's collector frees it, never the collector of
// a class whose metatable a script gave it.
static int collectAsPushed(lua_State* L)
{
    toluafix_detail::pushObjectClass(L, 1);
    if (!lua_istable(L, -1) || (lua_getmetatable(L, 1) && lua_rawequal(L, -1, -2))) {
        lua_settop(L, 1);
    } else {
        lua_settop(L, 2);
        lua_setmetatable(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 0);
    return 0;
}

// The events put behind a handler of the host's: boundedEvent, with the
// operator each looks for, and collectAsPushed. All classes share one
// handler of an event, but for comparisons: Lua compares two objects only
// when their classes have the same handler.
static const struct {
    const char* event;
    const char* op;
    lua_CFunction handler;
    bool shared;
} kBoundedEvents[] = {
    {"__newindex", nullptr, boundedEvent, true}, {"__add", ".add", boundedEvent, true},
    {"__sub", ".sub", boundedEvent, true},       {"__mul", ".mul", boundedEvent, true},
    {"__div", ".div", boundedEvent, true},       {"__lt", ".lt", boundedEvent, false},
    {"__le", ".le", boundedEvent, false},        {"__eq", ".eq", boundedEvent, false},
    {"__gc", nullptr, collectAsPushed, true},
};

// Pushes a new handler of the host's for the event, in front of tolua++'s
// own at the top (popped).
static void pushHandler(lua_State* L, const char* op, lua_CFunction handler)
{
    if (op) {
        lua_pushstring(L, op);
    } else {
        lua_pushnil(L);
    }
    lua_pushcclosure(L, handler, 2);
}

static const int kEvents = sizeof(kBoundedEvents) / sizeof(kBoundedEvents[0]);

// Puts the host's handlers in front of every event of the class metatable at
// the top that is tolua++'s own handler, once. At `events` the table of the
// shared handlers (1 on) and tolua++'s originals (kEvents + 1 on), in the
// order of kBoundedEvents; their names from `names` on (pushed once: read
// with no string to hash, as a class has many).
static void boundEvents(lua_State* L, int events, int names)
{
    const int mt = lua_gettop(L);
    if (lua_rawequal(L, mt, events)) {
        return; // filed in the registry too
    }
    for (int i = 0; i < kEvents; ++i) {
        lua_rawgeti(L, events, kEvents + i + 1);
        lua_CFunction original = lua_tocfunction(L, -1);
        lua_pushvalue(L, names + i);
        lua_rawget(L, mt);
        const bool own = original && lua_tocfunction(L, -1) == original;
        lua_pop(L, 1);
        if (!own) {
            lua_pop(L, 1);
            // tolua++ gives a class all its events at once: one that is not
            // its own first (a class seen before, a table of another kind)
            // has none of them
            if (i == 0) {
                return;
            }
            continue;
        }
        const auto& bounded = kBoundedEvents[i];
        if (bounded.shared) {
            lua_pop(L, 1);
            lua_rawgeti(L, events, i + 1);
        } else {
            pushHandler(L, bounded.op, bounded.handler);
        }
        // as an assignment, so that Lua sees the changed metamethod
        lua_pushvalue(L, names + i);
        lua_insert(L, -2);
        lua_settable(L, mt);
    }
}

// Pushes the table of the host's shared event handlers and tolua++'s own
// (see boundEvents), kept from the first call on (the common class's events
// are bounded too).
static void pushOriginalEvents(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "toluafix_class_events");
    if (lua_istable(L, -1)) {
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "tolua_commonclass");
    if (lua_istable(L, -1)) {
        for (int i = 0; i < kEvents; ++i) {
            lua_getfield(L, -1, kBoundedEvents[i].event);
            if (lua_tocfunction(L, -1)) {
                lua_pushvalue(L, -1);
                lua_rawseti(L, -4, kEvents + i + 1);
                pushHandler(L, kBoundedEvents[i].op, kBoundedEvents[i].handler);
                lua_rawseti(L, -3, i + 1);
            } else {
                lua_pop(L, 1);
            }
        }
    }
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, "toluafix_class_events");
}

// Pushes the ClassChain of the class whose metatable is at the top (its
// field-getter names and those of its bases, seen now), then the metatables
// of its bases, nearest first; answers how many bases it pushed.
static int pushChainAndBases(lua_State* L)
{
    std::vector<const char*> names;
    const int mt = lua_gettop(L);
    lua_pushnil(L); // the record's place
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
    names.push_back(nullptr);
    void* block = lua_newuserdata(L, sizeof(ClassChain) + names.size() * sizeof(const char*));
    ClassChain* chain = static_cast<ClassChain*>(block);
    chain->seen = s_relinks;
    chain->bases = bases;
    chain->names = reinterpret_cast<const char**>(static_cast<char*>(block) + sizeof(ClassChain));
    std::copy(names.begin(), names.end(), chain->names);
    lua_replace(L, mt + 1);
    return bases;
}

// setmetatable and debug.setmetatable of the standard libraries, upvalue 1,
// called once their arguments passed the checks they make themselves (so
// that the errors name them as before). A table that had a metatable may
// be a link of a class's chain, and a class that had none a chain's end:
// the handlers check their chains again. Any other table that had none can
// only lengthen a chain past its end, through a link of one of those.
static int setMetatable(lua_State* L, bool anyValue)
{
    const int t = lua_type(L, 2);
    if (!anyValue) {
        luaL_checktype(L, 1, LUA_TTABLE);
    }
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    lua_settop(L, 2);
    if (toluafix_detail::isKeeper(L, 1)) {
        // what a part keeps alive (reached through debug.getfenv)
        return luaL_error(L, "cannot change a protected metatable");
    }
    bool relinked = false;
    if (lua_istable(L, 1)) {
        // a class without one (the common class at the root of every
        // chain) is a chain's end: given one, its chains go on
        relinked = lua_getmetatable(L, 1);
        if (!relinked) {
            lua_pushvalue(L, 1);
            lua_rawget(L, LUA_REGISTRYINDEX);
            relinked = lua_type(L, -1) == LUA_TSTRING;
        }
    }
    lua_settop(L, 2);
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        toluafix_detail::recordMetatableChange(L, 1, 2);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    if (relinked) {
        ++s_relinks;
    }
    return 1;
}

static int watchedSetmetatable(lua_State* L)
{
    return setMetatable(L, false);
}

static int watchedDebugSetmetatable(lua_State* L)
{
    return setMetatable(L, true);
}

// Puts `watcher` in place of the function `name` of the table at the top,
// once (raw reads and writes: a script may have given the table
// metamethods).
static void watch(lua_State* L, const char* name, lua_CFunction watcher)
{
    if (!lua_istable(L, -1)) {
        return;
    }
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_CFunction current = lua_tocfunction(L, -1);
    if (!current || current == watcher) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, watcher, 1);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, -3);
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
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    watch(L, "setmetatable", watchedSetmetatable);
    lua_pushliteral(L, "debug");
    lua_rawget(L, -2);
    watch(L, "setmetatable", watchedDebugSetmetatable);
    watch(L, "getmetatable", toluafix_detail::keptGetmetatable);
    watch(L, "setfenv", toluafix_detail::keptSetfenv);
    lua_pop(L, 2);
    // a handler for every class metatable, those installed before included
    // (this library may have given a class fields)
    pushOriginalEvents(L);
    const int events = lua_gettop(L);
    const int names = events + 1;
    lua_checkstack(L, kEvents);
    for (const auto& bounded : kBoundedEvents) {
        lua_pushstring(L, bounded.event);
    }
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            boundEvents(L, events, names);
            lua_getfield(L, -1, "__index");
            lua_CFunction handler = lua_tocfunction(L, -1);
            lua_pop(L, 1);
            if (handler == original || handler == fastIndex) {
                // stack: key mt
                const int mt = lua_gettop(L);
                lua_pushcfunction(L, original);
                lua_pushvalue(L, mt);
                const int bases = pushChainAndBases(L);
                // stack: key mt original mt chain bases...; chain before mt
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
    lua_settop(L, events - 1);
}
