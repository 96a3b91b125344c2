#ifndef STAGE2D_LUA_CCLUASTACK_H
#define STAGE2D_LUA_CCLUASTACK_H

#include <memory>

#include "lua.hpp"

#include "CCLuaAllocator.h"
#include "CCLuaValue.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

// Owner of the process's one Lua state and the only native object that runs
// script code. Every script call runs protected, with the scripts' global
// "__G__TRACKBACK__" as message handler when they define one; without it the
// error is logged, so no error goes unseen. Running out of memory is
// reported the same way, after a full collection. Main thread only.
class CC_DLL CCLuaStack : public CCObject {
public:
    static CCLuaStack* create();
    virtual ~CCLuaStack();

    // Opens the standard libraries, the engine library, the id tables, the
    // print replacement (silent unless verbose logging is on, then a log
    // line), the native-call bridge and the module searcher.
    virtual bool init();

    lua_State* getLuaState() { return m_state; }
    // the state's memory
    CCLuaAllocator* getAllocator() { return m_pAllocator.get(); }

    // package.path gets "<path>/?.lua" appended.
    virtual void addSearchPath(const char* path);
    // The searcher becomes entry 2 of package.loaders (after the preload
    // table, before Lua's own file searcher). Null is ignored.
    virtual void addLuaLoader(lua_CFunction func);

    virtual void removeScriptObjectByCCObject(CCObject* pObj);
    virtual void removeScriptHandler(int nHandler);
    // A second handler id for the function of `nHandler`, or -1.
    virtual int reallocateScriptHandler(int nHandler);

    // The chunk's result as executeFunction converts it; 0 on any error.
    virtual int executeString(const char* codes);
    // 0 on success (the chunk's results stay on the stack), 1 on failure.
    virtual int executeScriptFile(const char* filename);
    virtual int executeGlobalFunction(const char* functionName);

    // Empties the Lua stack (of the running native function's frame when
    // called from inside a script call).
    virtual void clean();

    virtual void pushInt(int intValue);
    virtual void pushFloat(float floatValue);
    virtual void pushDouble(double doubleValue);
    virtual void pushBoolean(bool boolValue);
    virtual void pushString(const char* stringValue);
    virtual void pushString(const char* stringValue, int length);
    virtual void pushNil();
    // The tracked push: one userdata per object, emptied when it dies.
    virtual void pushCCObject(CCObject* objectValue, const char* typeName);
    virtual void pushCCLuaValue(const CCLuaValue& value);
    virtual void pushCCLuaValueDict(const CCLuaValueDict& dict);
    virtual void pushCCLuaValueArray(const CCLuaValueArray& array);

    // Pushes the function held under the id and answers true; anything else
    // pushes nothing and answers false.
    virtual bool pushFunctionByHandler(int nHandler);
    // Calls the function below its `numArgs` arguments. Returns a number
    // result (also a numeric string) truncated to int, 1 or 0 for a boolean,
    // else 0. The stack holds what it held below the function.
    virtual int executeFunction(int numArgs);
    // The same for the function of a handler id; an id that names no
    // function drops the arguments and gives 0.
    virtual int executeFunctionByHandler(int nHandler, int numArgs);

    // Pops the top value into the global / the field of the table at index.
    virtual void setGlobalVariable(const char* name);
    virtual void setObjectVariable(int index, const char* name);

    // Inside a script call: raises "ASSERT FAILED ON LUA EXECUTE: <msg>",
    // which unwinds the native frames in between (destructors run) back to
    // the script call, and does not return. Outside one: false.
    virtual bool handleAssert(const char* msg);
    // The same script error raised on the given script thread, for a binding
    // that checks an assertion's condition itself (it may run in a
    // coroutine, where the stack's own state is not the one running).
    static int raiseAssert(lua_State* L, const char* msg);

    // Script calls started by this stack that have not returned yet.
    int getCallDepth() const { return m_callFromLua; }

    // Pushes the scripts' "__G__TRACKBACK__" and answers true when it is a
    // function; else pushes nothing. Needs no memory on a state this stack
    // made, and runs no script code.
    static bool pushMessageHandler(lua_State* L);
    // The error path of every script call: hands the error value on top,
    // left by a protected call that ended with `status`, to the scripts'
    // message handler (or logs it without one) and pops it. After running
    // out of memory the state is first collected in full. Runs protected,
    // so reporting with no memory left cannot end the process.
    static void reportError(lua_State* L, int status);
    // lua_pcall of the function below its numArgs arguments with that
    // handler; an error the handler has not seen (there is none, or memory
    // ran out) goes to reportError. On error nothing is left on the stack.
    static int callProtected(lua_State* L, int numArgs, int numResults);

protected:
    CCLuaStack();

    lua_State* m_state;
    int m_callFromLua;

private:
    // the state's memory, freed after it
    std::unique_ptr<CCLuaAllocator> m_pAllocator;

    // reportError, counted as a script call (an assertion in the handler is
    // a script error)
    void report(int status);
};

NS_CC_END

#endif
