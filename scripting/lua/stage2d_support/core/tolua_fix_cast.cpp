// tolua.cast, checked: a script value is given a class only when its
// native object is one.

#include <string>

#include "tolua_fix_internal.h"

using namespace toluafix_detail;

#define TOLUA_CAST_ENTRIES "toluafix_cast_entries"

void toluafix_register_cast(lua_State* L, const char* type, const toluafix_cast_entry* entry)
{
    pushOwnTable(L, TOLUA_CAST_ENTRIES);
    lua_pushstring(L, type);
    lua_pushlightuserdata(L, const_cast<toluafix_cast_entry*>(entry));
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

namespace {

const toluafix_cast_entry* castEntry(lua_State* L, const std::string& type)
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

std::string withoutConst(const char* type)
{
    std::string name(type);
    return name.compare(0, 6, "const ") == 0 ? name.substr(6) : name;
}

// Whether the registered class `name` is `base` or derives from it.
bool classIsA(lua_State* L, const std::string& name, const std::string& base)
{
    luaL_getmetatable(L, name.c_str());
    const bool is = toluafix_metatable_is_a(L, -1, base.c_str()) != 0;
    lua_pop(L, 1);
    return is;
}

// Pushes `value`, of the class `type`, found inside the object the script
// value at 1 holds: tracked with its engine object when there is one.
void pushCastValue(lua_State* L, void* value, const char* type, const toluafix_cast_entry* entry)
{
    stage2d::CCObject* object = entry && entry->toObject ? entry->toObject(value) : nullptr;
    if (!object) {
        tolua_pushusertype(L, value, type);
    } else if (value == static_cast<void*>(object)) {
        toluafix_pushusertype_ccobject(L, static_cast<int>(object->m_uID), &object->m_nLuaID, value, type);
    } else {
        toluafix_pushusertype_ccobject_part(L, static_cast<int>(object->m_uID), &object->m_nLuaID, object, value, type);
    }
}

// tolua.cast hands out the pointer a script value holds under any class name
// it is given: an object cast to a class it is not, then used, corrupts
// memory. Here a cast to one of the value's own classes (itself, a base) is
// tolua++'s; a cast down or across is checked against the native object and
// gives nil when the object is not of the class; anything else gives nil.
int checkedCast(lua_State* L)
{
    const char* target = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    if (!target || !isKnownType(L, target) || lua_type(L, 1) != LUA_TUSERDATA) {
        // a raw pointer (light userdata) says nothing of what it points to
        lua_pushnil(L);
        return 1;
    }
    // another library's userdata holds no pointer to read
    const char* own = className(L, 1);
    void* value = own ? tolua_tousertype(L, 1, nullptr) : nullptr;
    if (!value) {
        lua_pushnil(L);
        return 1;
    }
    const std::string from = withoutConst(own);
    const std::string to = withoutConst(target);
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

} // namespace

void toluafix_detail::replaceCast(lua_State* L)
{
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, checkedCast);
        lua_setfield(L, -2, "cast");
    }
    lua_pop(L, 1);
}
