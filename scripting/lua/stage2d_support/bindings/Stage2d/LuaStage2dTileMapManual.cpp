/*
 * Handles two tile-map calls from Lua whose native counterparts work on arrays. Each checks its
 * arguments, reads them from the stack, rejects a null self and returns one argument to the
 * script. The first leaves the layer untouched, while the second calls the engine.
 */
#include "LuaStage2dTileMapManual.h"

#include "LuaBindingSupport.h"
#include "tilemap_parallax_nodes/CCTMXLayer.h"
#include "tilemap_parallax_nodes/CCTMXXMLParser.h"

using stage2d::CCTMXLayer;
using stage2d::CCTMXMapInfo;

int tolua_Stage2d_CCTMXLayer_setTiles00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCTMXLayer", 0, &tolua_err) || !tolua_isnumber(tolua_S, 2, 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 3, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'setTiles'.", &tolua_err);
        return 0;
    }
    CCTMXLayer* self = static_cast<CCTMXLayer*>(tolua_tousertype(tolua_S, 1, nullptr));
    unsigned int tiles = stage2d_lua_number<unsigned int>(tolua_tonumber(tolua_S, 2, 0));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'setTiles'", nullptr);
    }
    // Only the number makes the round trip, through unsigned int: setTiles(5) returns 5.
    tolua_pushnumber(tolua_S, static_cast<lua_Number>(tiles));
    return 1;
}

int tolua_Stage2d_CCTMXMapInfo_startElement00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCTMXMapInfo", 0, &tolua_err) ||
        !tolua_isuserdata(tolua_S, 2, 0, &tolua_err) || !tolua_isstring(tolua_S, 3, 0, &tolua_err) ||
        !tolua_isstring(tolua_S, 4, 0, &tolua_err) || !tolua_isnoobj(tolua_S, 5, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'startElement'.", &tolua_err);
        return 0;
    }
    CCTMXMapInfo* self = static_cast<CCTMXMapInfo*>(tolua_tousertype(tolua_S, 1, nullptr));
    void* ctx = tolua_touserdata(tolua_S, 2, nullptr);
    const char* name = tolua_tostring(tolua_S, 3, nullptr);
    const char* attribute = tolua_tostring(tolua_S, 4, nullptr);
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'startElement'", nullptr);
    }
    // Names and values alternate and a null name ends the list, so "width" becomes width, null,
    // null: the name, its absent value, the end. The array lives only for this call, and the text
    // stays valid because the Lua string is still in slot 4.
    const char* atts[] = {attribute, nullptr, nullptr};
    self->startElement(ctx, name, atts);
    tolua_pushstring(tolua_S, attribute);
    return 1;
}
