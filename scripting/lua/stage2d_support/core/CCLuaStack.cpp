#include "CCLuaStack.h"

#include <string>

#include "LuaStage2d.h"
#include "Stage2dLuaLoader.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCLuaObjcBridge.h"
#include "support/CCSaturate.h"
#include "tolua_fix.h"

NS_CC_BEGIN

static const char* kTracebackName = "__G__TRACKBACK__";

namespace {

// the keys of the reporter and the collector in the registry
char s_reporterKey;
char s_collectorKey;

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
    {"print", lua_print},
    {nullptr, nullptr},
};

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
        lua_close(m_state);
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

bool CCLuaStack::init()
{
    m_pAllocator.reset(new CCLuaAllocator());
    m_state = m_pAllocator->newState();
    if (!m_state) {
        return false;
    }
    // The reporter is made once, so that reporting needs no memory; its
    // upvalue keeps the handler's name a string of the state for good, so
    // that looking the handler up needs none either.
    lua_pushlightuserdata(m_state, &s_reporterKey);
    lua_pushstring(m_state, kTracebackName);
    lua_pushcclosure(m_state, reportInScript, 1);
    lua_rawset(m_state, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(m_state, &s_collectorKey);
    lua_pushcfunction(m_state, collectInScript);
    lua_rawset(m_state, LUA_REGISTRYINDEX);

    luaL_openlibs(m_state);
    tolua_Stage2d_open(m_state);
    toluafix_open(m_state);

    luaL_register(m_state, "_G", kGlobalFunctions);
    lua_pop(m_state, 1);

    CCLuaObjcBridge::luaopen_luaoc(m_state);
    addLuaLoader(stage2d_lua_loader);
    return true;
}

void CCLuaStack::addSearchPath(const char* path)
{
    if (!path) {
        return;
    }
    lua_getglobal(m_state, "package");
    lua_getfield(m_state, -1, "path");
    std::string packagePath(lua_isstring(m_state, -1) ? lua_tostring(m_state, -1) : "");
    lua_pop(m_state, 1);
    packagePath += ";";
    packagePath += path;
    packagePath += "/?.lua";
    lua_pushstring(m_state, packagePath.c_str());
    lua_setfield(m_state, -2, "path");
    lua_pop(m_state, 1);
}

void CCLuaStack::addLuaLoader(lua_CFunction func)
{
    if (!func) {
        return;
    }
    lua_getglobal(m_state, "package");
    lua_getfield(m_state, -1, "loaders");
    if (lua_istable(m_state, -1)) {
        // entries 2..n move up one place, last first
        for (int i = static_cast<int>(lua_objlen(m_state, -1)); i >= 2; --i) {
            lua_rawgeti(m_state, -1, i);
            lua_rawseti(m_state, -2, i + 1);
        }
        lua_pushcfunction(m_state, func);
        lua_rawseti(m_state, -2, 2);
    }
    lua_pop(m_state, 2);
}

void CCLuaStack::removeScriptObjectByCCObject(CCObject* pObj)
{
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
    int newHandler = toluafix_ref_function(m_state, -1, 0);
    lua_pop(m_state, 1);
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
    std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(filename);

    int error = luaL_loadfile(m_state, fullPath.c_str());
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
    lua_getglobal(m_state, functionName);
    if (!lua_isfunction(m_state, -1)) {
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
    lua_pushstring(m_state, stringValue);
}

void CCLuaStack::pushString(const char* stringValue, int length)
{
    lua_pushlstring(m_state, stringValue, length > 0 ? static_cast<size_t>(length) : 0);
}

void CCLuaStack::pushNil()
{
    lua_pushnil(m_state);
}

void CCLuaStack::pushCCObject(CCObject* objectValue, const char* typeName)
{
    toluafix_pushccobject(m_state, objectValue, typeName);
}

void CCLuaStack::pushCCLuaValue(const CCLuaValue& value)
{
    switch (value.getType()) {
    case CCLuaValueTypeInt:
        pushInt(value.intValue());
        break;
    case CCLuaValueTypeFloat:
        pushFloat(value.floatValue());
        break;
    case CCLuaValueTypeBoolean:
        pushBoolean(value.booleanValue());
        break;
    case CCLuaValueTypeString:
        pushString(value.stringValue().c_str());
        break;
    case CCLuaValueTypeDict:
        pushCCLuaValueDict(value.dictValue());
        break;
    case CCLuaValueTypeArray:
        pushCCLuaValueArray(value.arrayValue());
        break;
    case CCLuaValueTypeObject:
        pushCCObject(value.ccobjectValue(), value.getObjectTypename().c_str());
        break;
    }
}

void CCLuaStack::pushCCLuaValueDict(const CCLuaValueDict& dict)
{
    lua_newtable(m_state);
    for (const auto& entry : dict) {
        lua_pushstring(m_state, entry.first.c_str());
        pushCCLuaValue(entry.second);
        lua_rawset(m_state, -3);
    }
}

void CCLuaStack::pushCCLuaValueArray(const CCLuaValueArray& array)
{
    lua_newtable(m_state);
    int index = 1;
    for (const CCLuaValue& value : array) {
        pushCCLuaValue(value);
        lua_rawseti(m_state, -2, index++);
    }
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
    int functionIndex = -(numArgs + 1);
    if (!lua_isfunction(m_state, functionIndex)) {
        lua_settop(m_state, functionIndex - 1);
        return 0;
    }

    ++m_callFromLua;
    const int error = callProtected(m_state, numArgs, 1);
    --m_callFromLua;
    if (error != 0) {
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
    if (!pushFunctionByHandler(nHandler)) {
        lua_pop(m_state, numArgs);
        return 0;
    }
    if (numArgs > 0) {
        lua_insert(m_state, -(numArgs + 1));
    }
    return executeFunction(numArgs);
}

void CCLuaStack::setGlobalVariable(const char* name)
{
    lua_setglobal(m_state, name);
}

void CCLuaStack::setObjectVariable(int index, const char* name)
{
    lua_setfield(m_state, index, name);
}

bool CCLuaStack::handleAssert(const char* msg)
{
    if (m_callFromLua == 0) {
        return false;
    }
    raiseAssert(m_state, msg);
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
    // code, which must not run unprotected.
    lua_pushstring(L, kTracebackName);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

void CCLuaStack::reportError(lua_State* L, int status)
{
    if (status == LUA_ERRMEM) {
        // Lua does not collect when an allocation fails: the failed call's
        // garbage would make every later allocation fail as well. The
        // collector is made beforehand: making it now could fail too.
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
        // the handler failed, or there was no memory to call it
        logError(L, -2);
        logError(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

int CCLuaStack::callProtected(lua_State* L, int numArgs, int numResults)
{
    const int function = lua_gettop(L) - numArgs;
    int traceback = 0;
    if (pushMessageHandler(L)) {
        lua_insert(L, function);
        traceback = function;
    }
    const int error = lua_pcall(L, numArgs, numResults, traceback);
    if (traceback) {
        lua_remove(L, traceback);
    }
    if (error != 0) {
        // the handler sees what the call raises, but not a lack of memory;
        // without one, a handler the call itself defined reports it
        if (traceback && error != LUA_ERRMEM) {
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
