#include "CCLuaStack.h"

#include <functional>
#include <string>

#include "CCLuaHooks.h"
#include "CCLuaMemoryError.h"
#include "CCLuaThreads.h"
#include "LuaStage2d.h"
#include "Stage2dLuaLoader.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCLuaObjcBridge.h"
#include "support/CCCostBudget.h"
#include "support/CCSaturate.h"
#include "support/CCStartShortage.h"
#include "tolua_fix.h"

NS_CC_BEGIN

static const char* kTracebackName = "__G__TRACKBACK__";
// the error of a call a native exception ended
static const char* kForeignException = "a native exception ended the script call";
// the most stack slots a script function's frame takes (Lua's MAXSTACK)
static const int kLargestScriptFrame = 250;

namespace {

// the keys of the reporter, the collector and the native runner in the
// registry, and the mark of a failed push
char s_reporterKey;
char s_collectorKey;
char s_runnerKey;
char s_failedPushKey;
// the key of package.path as the libraries opened it, in the registry
char s_stockPathKey;

// What callNative runs.
struct NativeRun {
    void (*run)(lua_State*, void*);
    void* data;
};

// (run, args...): the native run on its arguments; all it leaves are its
// results.
int runNative(lua_State* L)
{
    NativeRun* native = static_cast<NativeRun*>(lua_touserdata(L, 1));
    lua_remove(L, 1);
    native->run(L, native->data);
    return lua_gettop(L);
}

// Scripts' print goes nowhere, unless verbose logging is on: then its line
// (the arguments through tostring, joined by tabs) is a log line.
int lua_print(lua_State* L)
{
    if (!CCLogIsVerbose()) {
        return 0;
    }
    const int n = lua_gettop(L);
    std::string line;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (!text) {
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        }
        if (i > 1) {
            line += '\t';
        }
        line.append(text, length);
        lua_pop(L, 1);
    }
    CCLog("%s", line.c_str());
    return 0;
}

// An error value as a log line, without any memory of the state.
void logError(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING) {
        CCLog("[LUA ERROR] %s", lua_tostring(L, index));
    } else if (lua_type(L, index) == LUA_TNUMBER) {
        CCLog("[LUA ERROR] %.14g", lua_tonumber(L, index));
    } else {
        CCLog("[LUA ERROR] (error object)");
    }
}

// (error): hands it to the scripts' message handler, or logs it.
int reportInScript(lua_State* L)
{
    if (CCLuaStack::pushMessageHandler(L)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 0);
    } else {
        logError(L, 1);
    }
    return 0;
}

int collectInScript(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

const luaL_Reg kGlobalFunctions[] = {
    // its line is a string of the C++ heap
    {"print", stage2d_lua_guarded<lua_print>},
    {nullptr, nullptr},
};

// The pushes themselves, for protected runs.
void pushValue(lua_State* L, const CCLuaValue& value);

void pushDict(lua_State* L, const CCLuaValueDict& dict)
{
    lua_newtable(L);
    for (const auto& entry : dict) {
        lua_pushstring(L, entry.first.c_str());
        pushValue(L, entry.second);
        lua_rawset(L, -3);
    }
}

void pushArray(lua_State* L, const CCLuaValueArray& array)
{
    lua_newtable(L);
    int index = 1;
    for (const CCLuaValue& value : array) {
        pushValue(L, value);
        lua_rawseti(L, -2, index++);
    }
}

void pushValue(lua_State* L, const CCLuaValue& value)
{
    switch (value.getType()) {
    case CCLuaValueTypeInt:
        lua_pushinteger(L, value.intValue());
        break;
    case CCLuaValueTypeFloat:
        lua_pushnumber(L, value.floatValue());
        break;
    case CCLuaValueTypeBoolean:
        lua_pushboolean(L, value.booleanValue());
        break;
    case CCLuaValueTypeString:
        lua_pushstring(L, value.stringValue().c_str());
        break;
    case CCLuaValueTypeDict:
        pushDict(L, value.dictValue());
        break;
    case CCLuaValueTypeArray:
        pushArray(L, value.arrayValue());
        break;
    case CCLuaValueTypeObject:
        toluafix_pushccobject(L, value.ccobjectValue(), value.getObjectTypename().c_str());
        break;
    }
}

} // namespace

CCLuaStack::CCLuaStack()
    : m_state(nullptr)
    , m_callFromLua(0)
{
}

CCLuaStack::~CCLuaStack()
{
    if (m_state) {
        if (CCLuaBridge::s_luaState == m_state) {
            CCLuaBridge::s_luaState = nullptr;
        }
        // (a cut while the state closes would hook a thread the close
        // frees: a finalizer entered after a cut hears it on entry)
        ccRemoveStopCutter(m_state);
        {
            // The finalizers the close runs are script calls: an assertion
            // one of them sets off (a manager asked for after its purge) is
            // a script error, which the close drops as it drops any other.
            CCLuaRunning running(m_state);
            ++m_callFromLua;
            lua_close(m_state);
            --m_callFromLua;
        }
        m_state = nullptr;
    }
}

CCLuaStack* CCLuaStack::create()
{
    CCLuaStack* stack = new CCLuaStack();
    stack->init();
    stack->autorelease();
    return stack;
}

int CCLuaStack::openState(lua_State* L)
{
    lua_settop(L, 0);
    // The reporter is made once, so that reporting needs no memory; its
    // upvalue keeps the handler's name a string of the state for good, so
    // that looking the handler up needs none either.
    lua_pushlightuserdata(L, &s_reporterKey);
    lua_pushstring(L, kTracebackName);
    lua_pushcclosure(L, reportInScript, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &s_collectorKey);
    lua_pushcfunction(L, collectInScript);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &s_runnerKey);
    lua_pushcfunction(L, runNative);
    lua_rawset(L, LUA_REGISTRYINDEX);
    toluafix_keep_name(L, kTracebackName);
    toluafix_keep_name(L, kForeignException);

    luaL_openlibs(L);
    ccLuaOpenHooks(L);
    lua_pushlightuserdata(L, &s_stockPathKey);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    lua_replace(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    stage2d_lua_track_coroutines(L);
    tolua_Stage2d_open(L);
    toluafix_open(L);

    luaL_register(L, "_G", kGlobalFunctions);
    lua_pop(L, 1);

    CCLuaObjcBridge::luaopen_luaoc(L);
    insertLoader(L, stage2d_lua_loader);
    return 0;
}

int CCLuaStack::makeAtStart(CCLuaAllocator* allocator, const char* what, const std::function<int()>& step)
{
    int status = 0;
    ccMakeAtStart(what, "the scripts cannot run", [&] {
        status = step();
        if (status == 0) {
            return CCStartStep::kMade;
        }
        // (the state's own limit is no shortage of the system's)
        return status == LUA_ERRMEM && !(allocator && allocator->refusedAtLimit()) ? CCStartStep::kRefusedMemory
                                                                                   : CCStartStep::kFailed;
    });
    return status;
}

bool CCLuaStack::init()
{
    m_pAllocator.reset(new CCLuaAllocator());
    // Made whole inside one protected call: a refusal anywhere in it (a
    // table of the registry growing as a binding registers) fails the
    // making, never the process, and the state is made anew.
    const int status = makeAtStart(m_pAllocator.get(), "the script host", [this] {
        m_state = m_pAllocator->newState();
        if (!m_state) {
            return LUA_ERRMEM;
        }
        const int opened = lua_cpcall(m_state, &CCLuaStack::openState, nullptr);
        if (opened != 0) {
            if (opened != LUA_ERRMEM) {
                logError(m_state, -1);
            }
            lua_close(m_state);
            m_state = nullptr;
        }
        return opened;
    });
    if (status != 0) {
        return false;
    }
    m_pAllocator->setRefusalObserver(&CCLuaMemoryError::noteRefusal, m_pAllocator.get());

    // The stop's cut interrupts whatever script runs.
    ccSetStopCutter(ccLuaCutRunningScript, m_state);
    return true;
}

void CCLuaStack::beginShutdown()
{
    if (m_pAllocator) {
        m_pAllocator->grantShutdownReserve();
    }
}

void CCLuaStack::addSearchPath(const char* path)
{
    if (path) {
        addModuleFolder(m_state, path, false, true);
    }
}

void CCLuaStack::addModuleFolder(lua_State* l, const char* dir, bool first, bool keep)
{
    const std::string pattern = std::string(dir ? dir : "") + "/?.lua";
    const int status = callNative(l, 0, 0, [&](lua_State* L) {
        lua_getglobal(L, "package");
        if (!lua_istable(L, -1)) {
            return;
        }
        lua_pushlightuserdata(L, &s_stockPathKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        const std::string stock = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_getfield(L, -2, "path");
        const std::string current = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        // the game's folders, and what follows them
        std::string folders = keep ? current : "";
        std::string after = keep ? "" : stock;
        if (keep && !stock.empty() && folders.size() >= stock.size() &&
            folders.compare(folders.size() - stock.size(), stock.size(), stock) == 0 &&
            (folders.size() == stock.size() || folders[folders.size() - stock.size() - 1] == ';')) {
            after = stock;
            folders.resize(folders.size() > stock.size() ? folders.size() - stock.size() - 1 : 0);
        }
        if (folders.empty()) {
            folders = pattern;
        } else if (first) {
            folders = pattern + ";" + folders;
        } else {
            folders += ";" + pattern;
        }
        const std::string path = after.empty() ? folders : folders + ";" + after;
        lua_pushlstring(L, path.data(), path.size());
        lua_setfield(L, -4, "path");
    });
    if (status != 0) {
        reportError(l, status);
    }
}

void CCLuaStack::insertLoader(lua_State* L, lua_CFunction func)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        // entries 2..n move up one place, last first
        for (int i = static_cast<int>(lua_objlen(L, -1)); i >= 2; --i) {
            lua_rawgeti(L, -1, i);
            lua_rawseti(L, -2, i + 1);
        }
        lua_pushcfunction(L, func);
        lua_rawseti(L, -2, 2);
    }
    lua_pop(L, 2);
}

void CCLuaStack::addLuaLoader(lua_CFunction func)
{
    if (!func) {
        return;
    }
    runProtected(0, 0, [func](lua_State* L) { insertLoader(L, func); });
}

void CCLuaStack::removeScriptObjectByCCObject(CCObject* pObj)
{
    // needs no memory: it cannot fail, wherever the object dies
    if (pObj) {
        toluafix_remove_ccobject_by_refid(m_state, pObj->m_nLuaID);
    }
}

void CCLuaStack::removeScriptHandler(int nHandler)
{
    toluafix_remove_function_by_refid(m_state, nHandler);
}

int CCLuaStack::reallocateScriptHandler(int nHandler)
{
    if (!pushFunctionByHandler(nHandler)) {
        return -1;
    }
    int newHandler = -1;
    runProtected(1, 0, [&newHandler](lua_State* L) { newHandler = toluafix_ref_function(L, 1, 0); });
    return newHandler;
}

int CCLuaStack::executeString(const char* codes)
{
    if (!codes) {
        return 0;
    }
    int error = luaL_loadstring(m_state, codes);
    if (error != 0) {
        // a compile error reaches the scripts' handler like any other
        report(error);
        return 0;
    }
    return executeFunction(0);
}

int CCLuaStack::executeScriptFile(const char* filename)
{
    if (!filename) {
        return 1;
    }
    std::string fullPath;
    {
        // a script is no content of the making that runs it
        CCCostBudget::Outside outside;
        fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(filename);
    }

    // loading names the chunk by a new string before it protects itself
    int error = 0;
    const int status = callNative(m_state, 0, 1, [&](lua_State* L) { error = luaL_loadfile(L, fullPath.c_str()); });
    if (status != 0) {
        error = status;
    }
    if (error != 0) {
        // a file that does not load reaches the handler like any error
        report(error);
        return 1;
    }
    ++m_callFromLua;
    error = callProtected(m_state, 0, LUA_MULTRET);
    --m_callFromLua;
    return error != 0 ? 1 : 0;
}

int CCLuaStack::executeGlobalFunction(const char* functionName)
{
    if (!functionName) {
        return 0;
    }
    // a guard on the globals (a "strict" metatable) is script code
    if (runProtected(0, 1, [functionName](lua_State* L) { lua_getglobal(L, functionName); }) != 0 ||
        !lua_isfunction(m_state, -1)) {
        lua_pop(m_state, 1);
        return 0;
    }
    return executeFunction(0);
}

void CCLuaStack::clean()
{
    lua_settop(m_state, 0);
}

void CCLuaStack::pushInt(int intValue)
{
    lua_pushinteger(m_state, intValue);
}

void CCLuaStack::pushFloat(float floatValue)
{
    lua_pushnumber(m_state, floatValue);
}

void CCLuaStack::pushDouble(double doubleValue)
{
    lua_pushnumber(m_state, doubleValue);
}

void CCLuaStack::pushBoolean(bool boolValue)
{
    lua_pushboolean(m_state, boolValue);
}

void CCLuaStack::pushString(const char* stringValue)
{
    if (!stringValue) {
        lua_pushnil(m_state);
        return;
    }
    pushProtected([stringValue](lua_State* L) { lua_pushstring(L, stringValue); });
}

void CCLuaStack::pushString(const char* stringValue, int length)
{
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    pushProtected([stringValue, size](lua_State* L) { lua_pushlstring(L, stringValue, size); });
}

void CCLuaStack::pushNil()
{
    lua_pushnil(m_state);
}

void CCLuaStack::pushCCObject(CCObject* objectValue, const char* typeName)
{
    // a new userdata when the script value was collected
    pushProtected([objectValue, typeName](lua_State* L) { toluafix_pushccobject(L, objectValue, typeName); });
}

void CCLuaStack::pushCCLuaValue(const CCLuaValue& value)
{
    pushProtected([&value](lua_State* L) { pushValue(L, value); });
}

void CCLuaStack::pushCCLuaValueDict(const CCLuaValueDict& dict)
{
    pushProtected([&dict](lua_State* L) { pushDict(L, dict); });
}

void CCLuaStack::pushCCLuaValueArray(const CCLuaValueArray& array)
{
    pushProtected([&array](lua_State* L) { pushArray(L, array); });
}

bool CCLuaStack::pushFunctionByHandler(int nHandler)
{
    toluafix_get_function_by_refid(m_state, nHandler);
    if (!lua_isfunction(m_state, -1)) {
        lua_pop(m_state, 1);
        return false;
    }
    return true;
}

int CCLuaStack::executeFunction(int numArgs)
{
    bool failed = false;
    return executeFunction(numArgs, failed);
}

int CCLuaStack::executeFunction(int numArgs, bool& failed)
{
    int functionIndex = -(numArgs + 1);
    failed = false;
    bool callable = lua_isfunction(m_state, functionIndex);
    // an argument that could not be pushed was reported already
    for (int i = 1; callable && i <= numArgs; ++i) {
        failed = isFailedPush(m_state, -i);
        callable = !failed;
    }
    if (!callable) {
        lua_settop(m_state, functionIndex - 1);
        return 0;
    }

    ++m_callFromLua;
    const int error = callProtected(m_state, numArgs, 1);
    --m_callFromLua;
    if (error != 0) {
        failed = true;
        return 0;
    }

    int ret = 0;
    if (lua_isnumber(m_state, -1)) {
        ret = ccSaturateInt(lua_tonumber(m_state, -1));
    } else if (lua_isboolean(m_state, -1)) {
        ret = lua_toboolean(m_state, -1);
    }
    lua_pop(m_state, 1);
    return ret;
}

int CCLuaStack::executeFunctionByHandler(int nHandler, int numArgs)
{
    bool failed = false;
    return executeFunctionByHandler(nHandler, numArgs, failed);
}

int CCLuaStack::executeFunctionByHandler(int nHandler, int numArgs, bool& failed)
{
    failed = false;
    if (!pushFunctionByHandler(nHandler)) {
        lua_pop(m_state, numArgs);
        return 0;
    }
    if (numArgs > 0) {
        lua_insert(m_state, -(numArgs + 1));
    }
    return executeFunction(numArgs, failed);
}

bool CCLuaStack::handOverToHandler(int nHandler, int numArgs)
{
    bool pushed = true;
    for (int i = 1; pushed && i <= numArgs; ++i) {
        pushed = !isFailedPush(m_state, -i);
    }
    if (pushed) {
        // The room a script function's frame takes at most, and the call's
        // own record, made beforehand: nothing allocates between this and
        // the call, so a refusal there is the hand-over's, not the
        // handler's. (The stack shrinks only in a collection.)
        HandingOver handingOver(this);
        const int status = runProtected(0, 0, [](lua_State* L) { lua_checkstack(L, kLargestScriptFrame); });
        pushed = status == 0;
    }
    if (!pushed) {
        lua_pop(m_state, numArgs);
        return false;
    }
    executeFunctionByHandler(nHandler, numArgs);
    return true;
}

void CCLuaStack::setGlobalVariable(const char* name)
{
    setObjectVariable(LUA_GLOBALSINDEX, name);
}

void CCLuaStack::setObjectVariable(int index, const char* name)
{
    if (isFailedPush(m_state, -1)) {
        lua_pop(m_state, 1);
        return;
    }
    // a new key, or the table's own code (__newindex)
    lua_pushvalue(m_state, index);
    lua_insert(m_state, -2);
    runProtected(2, 0, [name](lua_State* L) { lua_setfield(L, 1, name); });
}

int CCLuaStack::runProtected(int numArgs, int numResults, void (*run)(lua_State*, void*), void* data)
{
    // a script call as far as assertions are concerned: one raised inside
    // comes back here
    ++m_callFromLua;
    const int status = callNative(m_state, numArgs, numResults, run, data);
    if (status == LUA_ERRMEM && m_handingOver > 0) {
        // (the hand-over's, said by whoever hands it again)
        CCLuaRunning running(m_state);
        CCLuaMemoryError::take();
        collectAfterMemoryError(m_state);
        lua_pop(m_state, 1);
    } else if (status != 0) {
        reportError(m_state, status);
    }
    if (status != 0) {
        for (int i = 0; i < numResults; ++i) {
            lua_pushlightuserdata(m_state, &s_failedPushKey);
        }
    }
    --m_callFromLua;
    return status;
}

bool CCLuaStack::isFailedPush(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TLIGHTUSERDATA && lua_touserdata(L, index) == &s_failedPushKey;
}

int CCLuaStack::callNative(lua_State* L, int numArgs, int numResults, void (*run)(lua_State*, void*), void* data)
{
    NativeRun native = {run, data};
    lua_pushlightuserdata(L, &s_runnerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        // a state this stack did not make
        lua_pop(L, 1);
        lua_pushcfunction(L, runNative);
    }
    lua_pushlightuserdata(L, &native);
    if (numArgs > 0) {
        // below the arguments: runner, run
        lua_insert(L, -(numArgs + 2));
        lua_insert(L, -(numArgs + 2));
    }
    CCLuaRunning running(L);
    return lua_pcall(L, numArgs + 1, numResults, 0);
}

bool CCLuaStack::handleAssert(const char* msg)
{
    if (m_callFromLua == 0) {
        return false;
    }
    // raised on the thread whose call led here: a coroutine's error unwinds
    // the coroutine back to its resume, not the call of another thread
    lua_State* running = CCLuaRunning::thread();
    void* allocator = nullptr;
    if (!running || (lua_getallocf(running, &allocator), allocator != m_pAllocator.get())) {
        running = m_state;
    }
    raiseAssert(running, msg);
    return true;
}

int CCLuaStack::raiseAssert(lua_State* L, const char* msg)
{
    lua_pushfstring(L, "ASSERT FAILED ON LUA EXECUTE: %s", msg ? msg : "unknown");
    return lua_error(L);
}

bool CCLuaStack::pushMessageHandler(lua_State* L)
{
    // A raw read: a guard on the globals (a "strict" metatable) is script
    // code, which must not run unprotected. The name is kept, as a string
    // push could set off a collector step.
    toluafix_push_kept_name(L, kTracebackName);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

void CCLuaStack::reportError(lua_State* L, int status)
{
    if (ccStopCut()) {
        // what the stop cut is said once, by the program
        lua_pop(L, 1);
        return;
    }
    CCLuaRunning running(L);
    if (status == LUA_ERRMEM) {
        const CCLuaMemoryError place = CCLuaMemoryError::take();
        collectAfterMemoryError(L);
        // a game stuck at the limit runs out every frame: only some of
        // those are reported
        void* ud = nullptr;
        const unsigned count = lua_getallocf(L, &ud) == &CCLuaAllocator::allocate
                                   ? static_cast<CCLuaAllocator*>(ud)->countMemoryError()
                                   : 0;
        if (!CCLuaMemoryError::reported(count)) {
            lua_pop(L, 1);
            return;
        }
        // the report says where it ran out, as other errors do, and what
        if (!place.describe(L, count)) {
            return;
        }
    }
    if (status != LUA_ERRRUN && status != LUA_ERRSYNTAX && status != LUA_ERRMEM && status != LUA_ERRERR &&
        status != LUA_ERRFILE) {
        // Lua keeps whatever was on top as the error of a native exception
        toluafix_push_kept_name(L, kForeignException);
        lua_replace(L, -2);
    }
    lua_pushlightuserdata(L, &s_reporterKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        // a state this stack did not make
        lua_pop(L, 1);
        logError(L, -1);
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        // the handler failed, or there was no memory to call it (or the
        // stop cut it, which the program says)
        if (!ccStopCut()) {
            logError(L, -2);
            logError(L, -1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void CCLuaStack::collectAfterMemoryError(lua_State* L)
{
    // Lua does not collect when an allocation fails: the failed call's
    // garbage would make every later allocation fail as well. The collector
    // is made beforehand: making it now could fail too.
    lua_pushlightuserdata(L, &s_collectorKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    int collected;
    if (lua_isfunction(L, -1)) {
        collected = lua_pcall(L, 0, 0, 0);
    } else {
        lua_pop(L, 1); // a state this stack did not make
        collected = lua_cpcall(L, collectInScript, nullptr);
    }
    if (collected != 0) {
        lua_pop(L, 1);
    }
}

int CCLuaStack::callProtected(lua_State* L, int numArgs, int numResults)
{
    const int function = lua_gettop(L) - numArgs;
    int traceback = 0;
    if (pushMessageHandler(L)) {
        lua_insert(L, function);
        traceback = function;
    }
    int error;
    {
        CCLuaRunning running(L);
        error = lua_pcall(L, numArgs, numResults, traceback);
    }
    if (traceback) {
        lua_remove(L, traceback);
    }
    if (error != 0) {
        // the handler sees what the call raises, but not a lack of memory
        // or a native exception that crossed the call (status -1, with no
        // message); without one, a handler the call itself defined reports it
        if (traceback && (error == LUA_ERRRUN || error == LUA_ERRERR)) {
            lua_pop(L, 1);
        } else {
            reportError(L, error);
        }
    }
    return error;
}

void CCLuaStack::report(int status)
{
    ++m_callFromLua;
    reportError(m_state, status);
    --m_callFromLua;
}

NS_CC_END
