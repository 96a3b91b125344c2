#ifndef STAGE2D_LUA_CCLUAVALUE_H
#define STAGE2D_LUA_CCLUAVALUE_H

#include <list>
#include <map>
#include <string>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCLuaValue;

// Ordered by key.
typedef std::map<std::string, CCLuaValue> CCLuaValueDict;
typedef std::list<CCLuaValue> CCLuaValueArray;

// The type codes are what CCLuaStack::pushCCLuaValue switches on.
enum CCLuaValueType {
    CCLuaValueTypeInt = 0,
    CCLuaValueTypeFloat = 1,
    CCLuaValueTypeBoolean = 2,
    CCLuaValueTypeString = 3,
    CCLuaValueTypeDict = 4,
    CCLuaValueTypeArray = 5,
    CCLuaValueTypeObject = 6,
};

// A native value on its way to Lua: a number, boolean, string, table (keyed
// or listed) or engine object with the Lua type name to push it as. An object
// value keeps its object retained while it exists.
class CC_DLL CCLuaValue {
public:
    static CCLuaValue intValue(int intValue);
    static CCLuaValue floatValue(float floatValue);
    static CCLuaValue booleanValue(bool booleanValue);
    static CCLuaValue stringValue(const char* stringValue);
    static CCLuaValue stringValue(const std::string& stringValue);
    static CCLuaValue dictValue(const CCLuaValueDict& dictValue);
    static CCLuaValue arrayValue(const CCLuaValueArray& arrayValue);
    static CCLuaValue ccobjectValue(CCObject* ccobjectValue, const char* objectTypename);
    static CCLuaValue ccobjectValue(CCObject* ccobjectValue, const std::string& objectTypename);

    CCLuaValue();
    CCLuaValue(const CCLuaValue& rhs);
    CCLuaValue& operator=(const CCLuaValue& rhs);
    ~CCLuaValue();

    CCLuaValueType getType() const { return m_type; }
    const std::string& getObjectTypename() const { return *m_objectTypename; }

    int intValue() const { return m_field.intValue; }
    float floatValue() const { return m_field.floatValue; }
    bool booleanValue() const { return m_field.booleanValue; }
    const std::string& stringValue() const { return *m_field.stringValue; }
    const CCLuaValueDict& dictValue() const { return *m_field.dictValue; }
    const CCLuaValueArray& arrayValue() const { return *m_field.arrayValue; }
    CCObject* ccobjectValue() const { return m_field.ccobjectValue; }

private:
    union {
        int intValue;
        float floatValue;
        bool booleanValue;
        std::string* stringValue;
        CCLuaValueDict* dictValue;
        CCLuaValueArray* arrayValue;
        CCObject* ccobjectValue;
    } m_field;
    CCLuaValueType m_type;
    std::string* m_objectTypename;

    void copy(const CCLuaValue& rhs);
    void reset();
};

NS_CC_END

#endif
