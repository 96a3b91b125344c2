/*
 * Lets scripts call native callables by class and method name. Native code fills one process-wide
 * table of classes; a script call looks its target up there, turns its argument table into a
 * dictionary, runs a copy of the callable and pushes a success flag with a result or an error
 * code. Bridge values carry data both ways, and the return type code stored at registration
 * decides how a result is read. Registration has to come before the call that needs it.
 */
#include "platform/linux/CCLuaObjcBridge.h"

#include <stdexcept>

#include "platform/CCCommon.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

// ------------------------------------------------------------ values

CCLuaBridgeValue::CCLuaBridgeValue()
    : m_kind(kNull)
    , m_number(0)
{
}

CCLuaBridgeValue CCLuaBridgeValue::boolValue(bool value)
{
    CCLuaBridgeValue v;
    v.m_kind = kBool;
    v.m_number = value ? 1 : 0;
    return v;
}

CCLuaBridgeValue CCLuaBridgeValue::intValue(int value)
{
    CCLuaBridgeValue v;
    v.m_kind = kInt;
    v.m_number = value;
    return v;
}

CCLuaBridgeValue CCLuaBridgeValue::floatValue(float value)
{
    CCLuaBridgeValue v;
    v.m_kind = kFloat;
    v.m_number = value;
    return v;
}

CCLuaBridgeValue CCLuaBridgeValue::stringValue(const std::string& value)
{
    CCLuaBridgeValue v;
    v.m_kind = kString;
    v.m_text = value;
    return v;
}

CCLuaBridgeValue CCLuaBridgeValue::dictionaryValue(const Dictionary& value)
{
    CCLuaBridgeValue v;
    v.m_kind = kDictionary;
    // Copies of this value share one constant dictionary, so copying it is cheap and no holder can
    // change it for another.
    v.m_dictionary = std::make_shared<const Dictionary>(value);
    return v;
}

CCLuaBridgeValue CCLuaBridgeValue::objectValue(const std::string& description)
{
    CCLuaBridgeValue v;
    v.m_kind = kObject;
    v.m_text = description;
    return v;
}

bool CCLuaBridgeValue::asBool() const
{
    // Tests the stored double, so a float of 0.5 is true although it is no whole number. A string
    // such as "1" is false.
    return (m_kind == kBool || m_kind == kInt || m_kind == kFloat) && m_number != 0;
}

int CCLuaBridgeValue::asInt() const
{
    // A stored float can lie far outside the range of int, where a plain cast would be undefined.
    return m_kind == kBool || m_kind == kInt || m_kind == kFloat ? ccSaturateInt(m_number) : 0;
}

float CCLuaBridgeValue::asFloat() const
{
    return m_kind == kBool || m_kind == kInt || m_kind == kFloat ? static_cast<float>(m_number) : 0.0f;
}

const CCLuaBridgeValue::Dictionary& CCLuaBridgeValue::asDictionary() const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const Dictionary kEmpty;
    return m_dictionary ? *m_dictionary : kEmpty;
}

// ------------------------------------------------------------ registry

namespace {

struct RegisteredMethod {
    char returnType;
    CCLuaObjcBridge::Method call;
};

typedef std::map<std::string, RegisteredMethod> MethodTable;

std::map<std::string, MethodTable>& classes()
{
    // Built on first use, so registering from another file's static initialiser works whatever the
    // initialisation order.
    static std::map<std::string, MethodTable> s_classes;
    return s_classes;
}

// A method name is known when some registered class has it.
bool isKnownMethodName(const std::string& name)
{
    // Walks the classes one by one. The answer only tells error -3 from -5.
    for (const auto& entry : classes()) {
        if (entry.second.count(name)) {
            return true;
        }
    }
    return false;
}

} // namespace

void CCLuaObjcBridge::registerMethod(const std::string& className, const std::string& methodName, char returnType,
                                     Method method)
{
    // The name is stored as given: a method that takes arguments must be registered with its ":",
    // or calls with a table won't find it.
    classes()[className][methodName] = RegisteredMethod {returnType, std::move(method)};
}

void CCLuaObjcBridge::unregisterClass(const std::string& className)
{
    classes().erase(className);
}

// ------------------------------------------------------------ Lua side

void CCLuaObjcBridge::luaopen_luaoc(lua_State* L)
{
    s_luaState = L;
    lua_newtable(L);
    lua_pushstring(L, "callStaticMethod");
    lua_pushcfunction(L, CCLuaObjcBridge::callObjcStaticMethod);
    lua_rawset(L, -3);
    lua_setglobal(L, "CCLuaObjcBridge");
}

void CCLuaObjcBridge::pushValue(lua_State* L, const CCLuaBridgeValue& value)
{
    switch (value.kind()) {
    case CCLuaBridgeValue::kNull:
        lua_pushnil(L);
        break;
    case CCLuaBridgeValue::kBool:
        lua_pushboolean(L, value.asBool());
        break;
    case CCLuaBridgeValue::kInt:
        lua_pushinteger(L, value.asInt());
        break;
    case CCLuaBridgeValue::kFloat:
        lua_pushnumber(L, value.asFloat());
        break;
    case CCLuaBridgeValue::kString:
    case CCLuaBridgeValue::kObject:
        lua_pushlstring(L, value.asString().data(), value.asString().size());
        break;
    case CCLuaBridgeValue::kDictionary:
        lua_newtable(L);
        // Nested dictionaries recurse. A null entry is set to nil, so its key is absent from the
        // Lua table.
        for (const auto& entry : value.asDictionary()) {
            lua_pushlstring(L, entry.first.data(), entry.first.size());
            pushValue(L, entry.second);
            lua_rawset(L, -3);
        }
        break;
    }
}

// The argument table as a dictionary. A key is read from a copy: converting
// a number key in place would break the table walk.
static CCLuaBridgeValue::Dictionary readArguments(lua_State* L, int tableIndex)
{
    CCLuaBridgeValue::Dictionary args;
    // A nil key starts the walk. The table index must be absolute, as the pushes below would shift
    // a relative one.
    lua_pushnil(L);
    while (lua_next(L, tableIndex) != 0) {
        int keyType = lua_type(L, -2);
        if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
            // Drops key and value before throwing, so the stack is as it was on entry.
            lua_pop(L, 2);
            throw std::invalid_argument(std::string("argument key of type ") + lua_typename(L, keyType));
        }
        lua_pushvalue(L, -2);
        std::string key(lua_tostring(L, -1));
        lua_pop(L, 1);

        switch (lua_type(L, -1)) {
        case LUA_TNUMBER:
            // Precision ends at 24 bits: 16777217 arrives as 16777216.
            args[key] = CCLuaBridgeValue::floatValue(static_cast<float>(lua_tonumber(L, -1)));
            break;
        case LUA_TBOOLEAN:
            args[key] = CCLuaBridgeValue::boolValue(lua_toboolean(L, -1) != 0);
            break;
        case LUA_TSTRING:
            args[key] = CCLuaBridgeValue::stringValue(std::string(lua_tostring(L, -1), lua_objlen(L, -1)));
            break;
        case LUA_TFUNCTION:
            args[key] = CCLuaBridgeValue::intValue(CCLuaBridge::retainLuaFunction(L, -1, nullptr));
            break;
        default:
            break;
        }
        // Drops the value but leaves the key, from which lua_next goes on.
        lua_pop(L, 1);
    }
    return args;
}

int CCLuaObjcBridge::callObjcStaticMethod(lua_State* L)
{
    // The third argument must be passed even when there is nothing to give: ("Store", "buy") fails
    // with -1, while ("Store", "buy", nil) reaches "buy".
    if (lua_gettop(L) != 3 || !lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        lua_pushboolean(L, 0);
        lua_pushinteger(L, -1);
        return 2;
    }
    std::string className(lua_tostring(L, 1));
    std::string methodName(lua_tostring(L, 2));
    bool hasArguments = lua_istable(L, 3);
    if (hasArguments) {
        // An empty table counts too: "buy" with {} looks for "buy:" and hands it an empty
        // dictionary, not null.
        methodName += ":";
    }

    auto found = classes().find(className);
    if (found == classes().end()) {
        lua_pushboolean(L, 0);
        lua_pushinteger(L, -2);
        return 2;
    }
    // Asked before the class's own table, to tell the two failures apart. If Store has only "buy"
    // and another class has "show", asking Store for "show" gives -5 and for "hide" gives -3.
    if (!isKnownMethodName(methodName)) {
        lua_pushboolean(L, 0);
        lua_pushinteger(L, -3);
        return 2;
    }
    auto method = found->second.find(methodName);
    if (method == found->second.end()) {
        lua_pushboolean(L, 0);
        lua_pushinteger(L, -5);
        return 2;
    }
    // copied: the method may register or unregister classes
    RegisteredMethod callee = method->second;

    CCLuaBridgeValue result;
    try {
        if (hasArguments) {
            CCLuaBridgeValue::Dictionary args = readArguments(L, 3);
            result = callee.call(&args);
        } else {
            result = callee.call(nullptr);
        }
    } catch (const std::exception& e) {
        CCLog("EXCEPTION THROW: %s", e.what());
        // Whatever lies lower on the stack does no harm, as Lua takes just the top two values as
        // results.
        lua_pushboolean(L, 0);
        lua_pushinteger(L, -4);
        return 2;
    }

    lua_pushboolean(L, 1);
    // The registered code picks the conversion, not the value's own kind: under 'i' a string
    // result gives 0, under 'c' an int 2 gives true. Each branch pushes exactly one value, to
    // match the count returned.
    switch (callee.returnType) {
    case 'v':
        lua_pushnil(L);
        break;
    case '@':
        pushValue(L, result);
        break;
    case 'c':
        lua_pushboolean(L, result.asBool());
        break;
    case 'i':
        lua_pushinteger(L, result.asInt());
        break;
    case 'f':
        lua_pushnumber(L, result.asFloat());
        break;
    default: {
        char code[2] = {callee.returnType, 0};
        CCLog("not support return type = %s", code);
        lua_pushnil(L);
        break;
    }
    }
    return 2;
}

NS_CC_END
