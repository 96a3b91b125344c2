#ifndef STAGE2D_LUA_CCLUASTACK_H
#define STAGE2D_LUA_CCLUASTACK_H

#include <functional>
#include <memory>
#include <type_traits>

#include "lua.hpp"

#include "CCLuaAllocator.h"
#include "CCLuaValue.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

// Owner of the process's one Lua state and the only native object that runs
// script code. Every script call runs protected, with the scripts' global
// "__G__TRACKBACK__" as message handler when they define one; without it the
// error is logged, so no error goes unseen. Running out of memory is
// reported the same way, after a full collection, with the place it ran out
// at (CCLuaMemoryError). Main thread only.
//
// Native code reaches the state from anywhere (a frame, a touch, a response,
// an object's death), often outside any script call, where an error would
// have nothing to go back to. So whatever may need memory or set off a
// collector step (and so a finalizer) runs protected here: the pushes of
// strings, tables and engine objects, setting globals, loading files, the
// search paths. Such a failure is reported as a script error is, a mark of
// the failed push takes the value's place, and a call with a mark among its
// arguments is not made (it returns 0). What runs unprotected needs no
// memory: numbers, booleans, nil, looking up handlers, the calls themselves,
// and an object's death (see toluafix_remove_ccobject_by_refid).
class CC_DLL CCLuaStack : public CCObject {
public:
    static CCLuaStack* create();
    virtual ~CCLuaStack();

    // Opens the standard libraries, the engine library, the id tables, the
    // print replacement (silent unless verbose logging is on, then a log
    // line), the native-call bridge and the module searcher, all in one
    // protected call. Refused memory by the system, the start waits for it
    // and makes the state anew (a minute at most, or until a stop comes);
    // false, with a line naming why, when the state could not be made: the
    // stack has none then (getLuaState() is null).
    virtual bool init();

    lua_State* getLuaState() { return m_state; }

    // Runs a step of the start (a protected making, answering its Lua
    // status) until it is made. One the system refused memory (not the
    // state's limit: `allocator`'s, null for none) is made again once memory
    // is back: the start waits for it, a minute at most or until a stop
    // comes, said once as it begins to wait, once when memory is back, and
    // once when it gives up. The last status.
    static int makeAtStart(CCLuaAllocator* allocator, const char* what, const std::function<int()>& step);
    // the state's memory
    CCLuaAllocator* getAllocator() { return m_pAllocator.get(); }
    // The scripts that end the game begin: they get room beyond the script
    // memory limit (CCLuaAllocator::grantShutdownReserve).
    void beginShutdown();

    // package.path gets "<path>/?.lua" as the last of the game's folders
    // (see addModuleFolder).
    virtual void addSearchPath(const char* path);
    // Puts "<dir>/?.lua" among the game's own module folders in
    // package.path: first of them, or last (`first` false); `keep` false
    // drops the ones there were. Stock Lua's entries (package.path as the
    // libraries opened it) stay after the game's, so that require also finds
    // the Lua libraries installed on the system; a path a script set without
    // them is edited as it stands. Protected, an error reported.
    static void addModuleFolder(lua_State* L, const char* dir, bool first, bool keep);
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
    // The same two, `failed` telling whether the function was called and
    // raised an error (reported as any), or was not called for an argument
    // that could not be pushed; false for a call made and one with no
    // function to make.
    int executeFunction(int numArgs, bool& failed);
    int executeFunctionByHandler(int nHandler, int numArgs, bool& failed);
    // Hands what the engine received (a network message) to the function of
    // a handler id, with its `numArgs` arguments pushed: false when the
    // hand-over itself was refused memory, an argument that could not be
    // pushed or the room the call takes on the stack; nothing is called
    // then, the arguments are dropped, and the caller hands it again later.
    // True once the function was called (whatever it raised, reported as
    // any error), or when the id names none.
    bool handOverToHandler(int nHandler, int numArgs);
    // While one lives, memory refused to this stack's pushes and protected
    // runs is the hand-over's (its arguments'), not a script error: the
    // state is collected, and nothing is reported; whoever hands it again
    // says so. (Around the arguments' pushes only: the handler's own
    // failures are script errors.)
    class HandingOver {
    public:
        explicit HandingOver(CCLuaStack* stack)
            : m_stack(stack)
        {
            ++m_stack->m_handingOver;
        }
        ~HandingOver() { --m_stack->m_handingOver; }
        HandingOver(const HandingOver&) = delete;
        HandingOver& operator=(const HandingOver&) = delete;

    private:
        CCLuaStack* m_stack;
    };

    // Pops the top value into the global / the field of the table at index;
    // a mark of a failed push is only popped.
    virtual void setGlobalVariable(const char* name);
    virtual void setObjectVariable(int index, const char* name);

    // Runs `run(L, data)` protected: it finds the `numArgs` values on top of
    // the stack as its own stack, and what it leaves is adjusted to
    // `numResults` values. On failure the error is reported and `numResults`
    // marks of a failed push stand in their place. 0, or the failure's status.
    int runProtected(int numArgs, int numResults, void (*run)(lua_State*, void*), void* data);
    // The same for a callable taking the lua_State*.
    template <class Run>
    int runProtected(int numArgs, int numResults, Run&& run)
    {
        return runProtected(numArgs, numResults, &invoke<Run>, const_cast<void*>(static_cast<const void*>(&run)));
    }
    // One value pushed by `push` (a callable taking the lua_State*), or a
    // mark of a failed push.
    template <class Push>
    void pushProtected(Push&& push)
    {
        runProtected(0, 1, push);
    }
    // Whether the value at `index` is the mark of a failed push.
    static bool isFailedPush(lua_State* L, int index);

    // Inside a script call: raises "ASSERT FAILED ON LUA EXECUTE: <msg>" on
    // the script thread that runs (a coroutine's error goes back to its
    // resume), which unwinds the native frames in between (destructors run)
    // back to the script call, and does not return. Outside one: false.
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
    // out of memory the state is first collected in full, and only some of
    // the memory errors are reported (CCLuaMemoryError::reported). Runs
    // protected, so reporting with no memory left cannot end the process.
    static void reportError(lua_State* L, int status);
    // lua_pcall of the function below its numArgs arguments with that
    // handler; an error the handler has not seen (there is none, or memory
    // ran out) goes to reportError. On error nothing is left on the stack.
    static int callProtected(lua_State* L, int numArgs, int numResults);
    // lua_pcall of native code, `run(L, data)`, as runProtected has it, on
    // any state; on error its status, with the error value on top, unreported.
    static int callNative(lua_State* L, int numArgs, int numResults, void (*run)(lua_State*, void*), void* data);
    template <class Run>
    static int callNative(lua_State* L, int numArgs, int numResults, Run&& run)
    {
        return callNative(L, numArgs, numResults, &invoke<Run>, const_cast<void*>(static_cast<const void*>(&run)));
    }

protected:
    CCLuaStack();

    lua_State* m_state;
    int m_callFromLua;

private:
    template <class Run>
    static void invoke(lua_State* L, void* run)
    {
        (*static_cast<typename std::remove_reference<Run>::type*>(run))(L);
    }

    // the state's memory, freed after it
    std::unique_ptr<CCLuaAllocator> m_pAllocator;
    // HandingOver scopes open
    int m_handingOver = 0;

    // After a memory error: the state collected in full (Lua does not
    // collect when an allocation fails), its place taken.
    static void collectAfterMemoryError(lua_State* L);

    // reportError, counted as a script call (an assertion in the handler is
    // a script error)
    void report(int status);
    // init's work on a new state, as lua_cpcall runs it.
    static int openState(lua_State* L);
    // Makes `func` entry 2 of package.loaders; raises as Lua does.
    static void insertLoader(lua_State* L, lua_CFunction func);
};

NS_CC_END

#endif
