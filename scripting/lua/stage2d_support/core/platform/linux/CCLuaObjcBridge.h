#ifndef STAGE2D_LUA_PLATFORM_LINUX_CCLUAOBJCBRIDGE_H
#define STAGE2D_LUA_PLATFORM_LINUX_CCLUAOBJCBRIDGE_H

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CCLuaBridge.h"

NS_CC_BEGIN

// A value crossing the native-call bridge: what a number, a string, a
// dictionary or any other native object carries. Numbers keep their kind
// (BOOL, int or float), as scripts see them differently. Any other object
// reaches scripts as its description text.
class CC_DLL CCLuaBridgeValue {
public:
    enum Kind { kNull, kBool, kInt, kFloat, kString, kDictionary, kObject };
    typedef std::map<std::string, CCLuaBridgeValue> Dictionary;

    CCLuaBridgeValue();
    static CCLuaBridgeValue boolValue(bool value);
    static CCLuaBridgeValue intValue(int value);
    static CCLuaBridgeValue floatValue(float value);
    static CCLuaBridgeValue stringValue(const std::string& value);
    static CCLuaBridgeValue dictionaryValue(const Dictionary& value);
    static CCLuaBridgeValue objectValue(const std::string& description);

    Kind kind() const { return m_kind; }
    // Numbers convert between their kinds; anything else reads 0 or false.
    bool asBool() const;
    int asInt() const;
    float asFloat() const;
    // The string, or an object's description; empty for anything else.
    const std::string& asString() const { return m_text; }
    // Empty for anything but a dictionary.
    const Dictionary& asDictionary() const;

private:
    Kind m_kind;
    double m_number;
    std::string m_text;
    std::shared_ptr<const Dictionary> m_dictionary;
};

// Lets scripts call native class methods by class and method name:
//
//   local ok, result = CCLuaObjcBridge.callStaticMethod("Store", "buy", { item = "gem", onDone = fn })
//
// Only methods that native code registered here can be reached; nothing is
// looked up by symbol. A call with an argument table reaches the method
// registered under the name with ":" appended, with the table as one
// dictionary (numbers as floats, booleans, strings, functions as bridge
// function ids; other values left out); a call without one reaches the plain
// name. Failures give (false, code): -1 bad arguments, -2 no such class, -3 no
// class has a method of that name, -4 the method threw (std::exception) or an
// argument key was neither string nor number, -5 the class lacks the method.
class CC_DLL CCLuaObjcBridge : public CCLuaBridge {
public:
    // The argument dictionary is null for a method without ":".
    typedef std::function<CCLuaBridgeValue(const CCLuaBridgeValue::Dictionary* args)> Method;

    // Registers or replaces a class method. `returnType` is the method's
    // return type code: 'v' nothing, '@' an object, 'c' BOOL, 'i' int, 'f'
    // float; other codes are called but their result reaches scripts as nil.
    static void registerMethod(const std::string& className, const std::string& methodName, char returnType,
                               Method method);
    static void unregisterClass(const std::string& className);

    // Stores the state and makes the global table "CCLuaObjcBridge" with
    // "callStaticMethod".
    static void luaopen_luaoc(lua_State* L);

    // One Lua value for a bridge value; dictionaries become tables.
    static void pushValue(lua_State* L, const CCLuaBridgeValue& value);

protected:
    static int callObjcStaticMethod(lua_State* L);
};

NS_CC_END

#endif
