#ifndef STAGE2D_LUA_LUAMGLIBMANUAL_H
#define STAGE2D_LUA_LUAMGLIBMANUAL_H

// Script functions of the networking library "MGLib" written by hand: the
// generic stream functions, which read and write whole sequences of values
// by their type codes (EMGNDT_*). The generated library registers them in
// place, as methods of MGNetStream.

#include "MGNetConnection.h"
#include "tolua++.h"

// stream:Read(code, ...) -> one value per code
int tolua_MGLib_MGNetStream_Read00(lua_State* tolua_S);
// stream:Write(code, value, code, value, ...)
int tolua_MGLib_MGNetStream_Write00(lua_State* tolua_S);
// stream:ReadType(code, count) -> count values
int tolua_MGLib_MGNetStream_ReadType00(lua_State* tolua_S);
// stream:WriteType(code, value, ...)
int tolua_MGLib_MGNetStream_WriteType00(lua_State* tolua_S);
// stream:ReadArray(code, count) -> {value, ...}
int tolua_MGLib_MGNetStream_ReadArray00(lua_State* tolua_S);
// stream:WriteArray(code, {value, ...})
int tolua_MGLib_MGNetStream_WriteArray00(lua_State* tolua_S);

// The collector and "delete" of a connection: it is disconnected first, so
// the scheduler lets go of it and the script's reference is the last one.
inline void stage2d_lua_before_release(MGNetConnection* pConnection)
{
    pConnection->Disconnect();
}

#endif
