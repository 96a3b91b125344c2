#ifndef MOBILEGAME_DATAEYE_LUAMGDATAEYELIB_H
#define MOBILEGAME_DATAEYE_LUAMGDATAEYELIB_H

#include "tolua++.h"

// Opens the script library "MGDataEyeLib" (the analytics facade) on the state; returns 1.
TOLUA_API int tolua_MGDataEyeLib_open(lua_State* tolua_S);

#endif
