#ifndef STAGE2D_LUA_CCLUAHELPER_H
#define STAGE2D_LUA_CCLUAHELPER_H

#include "lua.hpp"

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// Engine objects as Lua objects with classes. A bound object's userdata gets
// an environment table of its own (tolua++ reads and writes the object's
// fields there first) whose metatable is the class module, so the object has
// its own fields, the module's functions and the engine class's methods.
class CC_DLL CCLuaHelper {
public:
    // The object's userdata is on top of the stack, which is the same on
    // return. A class name ending in "_E" gives a field table without a
    // class; any other names a module, required when not loaded yet, that
    // must have left a table in the loaded-module table. 1 when bound,
    // else 0. A module that fails to compile or run is reported as every
    // script error (the scripts' "__G__TRACKBACK__", or the log); a missing
    // one only by the module searcher's line ("can not get file data of
    // <file>"), logged.
    static int BindLuaClass(lua_State* l, CCObject* pObject, const char* className, const char* unused);
    // Calls the named member function of the object (a table or userdata on
    // top of the stack, which stays) with the object as its argument. 1 when
    // it was a function and ran without error, else 0.
    static int ExecuteMemberFunction(lua_State* l, const char* functionName);
    // package.path gets "<dir>/?.lua" as the last (true) or the first
    // (false) of the game's folders, which come before stock Lua's entries
    // (CCLuaStack::addModuleFolder).
    static void AddSearchPath(lua_State* l, const char* dir, bool append);
    // The game's folders in package.path become just "<dir>/?.lua", stock
    // Lua's entries after it.
    static void SetSearchPath(lua_State* l, const char* dir);

    // lua_pcall of the function below its numArgs arguments with the
    // scripts' "__G__TRACKBACK__" as message handler, so a layout's call
    // into a script reports its error like every script call; without the
    // handler the error is logged. Running out of memory, which the handler
    // does not see, is reported the same way after a full collection. On
    // error nothing is left on the stack.
    static int CallProtected(lua_State* l, int numArgs, int numResults);
    // The body of a closure holding an object (upvalue 1) and one of its
    // functions (upvalue 2): calls the function with the object and the
    // closure's own arguments, protected as above; one result, nil on error.
    static int CallBoundFunction(lua_State* l);

    // Pushes the engine object tracked under `type` and hands the caller's
    // one reference to Lua's collector, when the type has a collector of
    // its own (tolua++'s default would free() it). Otherwise the reference
    // is released (the pushed value then empties when the object dies) and
    // false is returned. Null or an unknown type push nil.
    static bool PushAndTakeOwnership(lua_State* l, CCObject* pObject, const char* type);
    // Whether the registered script type has a collector.
    static bool HasCollector(lua_State* l, const char* type);
};

NS_CC_END

#endif
