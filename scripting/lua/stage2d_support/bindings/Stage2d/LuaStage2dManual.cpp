/*
 * Moves file contents, search paths and raw bytes between Lua values and the engine's file and
 * string classes. A call first checks its arguments on the script stack, then fetches its object
 * where it has one, and only then touches the engine; the number returned tells Lua how many
 * results lie on top of the stack. File bytes, path entries and string data cross with explicit
 * lengths, so a zero byte inside them does not cut them short. The functions share no state of
 * their own and do not call one another.
 */
#include "LuaStage2dManual.h"

#include <memory>
#include <string>
#include <vector>

#include "LuaBindingSupport.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "support/CCCostBudget.h"

using stage2d::CCFileUtils;
using stage2d::CCString;

int tolua_Stage2d_CCFileUtils_getFileData00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCFileUtils", 0, &tolua_err) || !tolua_isstring(tolua_S, 2, 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 3, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'getFileData'.", &tolua_err);
        return 0;
    }
    CCFileUtils* self = static_cast<CCFileUtils*>(tolua_tousertype(tolua_S, 1, nullptr));
    const char* name = tolua_tostring(tolua_S, 2, nullptr);
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'getFileData'", nullptr);
    }
    unsigned long size = 0;
    // Owns the buffer getFileData hands back and frees it with delete[] on return, after Lua has
    // taken its own copy.
    std::unique_ptr<unsigned char[]> data;
    {
        // what a script reads for itself is no content of the making it runs in
        stage2d::CCCostBudget::Outside outside;
        data.reset(self->getFileData(name, "rb", &size));
    }
    // The pointer decides, not the size: a buffer of size 0 still gives an empty string, and only
    // a null one gives nil.
    if (data) {
        lua_pushlstring(tolua_S, reinterpret_cast<const char*>(data.get()), size);
    } else {
        lua_pushnil(tolua_S);
    }
    return 1;
}

int tolua_Stage2d_CCFileUtils_setSearchPaths00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCFileUtils", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 3, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'setSearchPaths'.", &tolua_err);
        return 0;
    }
    CCFileUtils* self = static_cast<CCFileUtils*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'setSearchPaths'", nullptr);
    }
    if (!lua_istable(tolua_S, 2)) {
        tolua_error(tolua_S, "invalid paths in function 'setSearchPaths'", nullptr);
    }
    std::vector<std::string> paths(lua_objlen(tolua_S, 2));
    for (size_t i = 0; i < paths.size(); ++i) {
        // Lua lists start at 1, the vector at 0: paths[0] comes from entry 1.
        lua_rawgeti(tolua_S, 2, static_cast<int>(i + 1));
        int type = lua_type(tolua_S, -1);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) {
            tolua_error(tolua_S, "invalid path[i] in function 'setSearchPaths'", nullptr);
        }
        size_t length = 0;
        // lua_tolstring turns a number into a string in place, but only in the pushed copy, so the
        // script's table keeps its number. The text must be copied before the pop, since Lua may
        // free it afterwards.
        const char* text = lua_tolstring(tolua_S, -1, &length);
        paths[i].assign(text, length);
        lua_pop(tolua_S, 1);
    }
    self->setSearchPaths(paths);
    return 0;
}

int tolua_Stage2d_CCFileUtils_getSearchPaths00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCFileUtils", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 2, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'getSearchPaths'.", &tolua_err);
        return 0;
    }
    CCFileUtils* self = static_cast<CCFileUtils*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'getSearchPaths'", nullptr);
    }
    const std::vector<std::string>& paths = self->getSearchPaths();
    lua_createtable(tolua_S, static_cast<int>(paths.size()), 0);
    int index = 1;
    for (const std::string& path : paths) {
        lua_pushlstring(tolua_S, path.data(), path.size());
        // Pops the path just pushed, which leaves the table on top for the next round and, at the
        // end, as the result.
        lua_rawseti(tolua_S, -2, index++);
    }
    return 1;
}

int tolua_Stage2d_CCString_createWithData00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!tolua_isusertable(tolua_S, 1, "CCString", 0, &tolua_err) || !tolua_isstring(tolua_S, 2, 0, &tolua_err) ||
        !tolua_isnumber(tolua_S, 3, 0, &tolua_err) || !tolua_isnoobj(tolua_S, 4, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'createWithData'.", &tolua_err);
        return 0;
    }
    size_t available = 0;
    // For nil, available stays 0, so the limit below brings any length down to 0. With "abc" and a
    // length of 10, available is 3 and 3 bytes are used.
    const char* data = lua_isnil(tolua_S, 2) ? "" : lua_tolstring(tolua_S, 2, &available);
    unsigned long length = static_cast<unsigned int>(stage2d_lua_number<unsigned int>(tolua_tonumber(tolua_S, 3, 0)));
    // a length past the script string would read foreign memory
    if (length > available) {
        length = available;
    }
    CCString* result = CCString::createWithData(reinterpret_cast<const unsigned char*>(data), length);
    stage2d_lua_pushobject(tolua_S, result, "CCString");
    return 1;
}
