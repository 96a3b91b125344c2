/*
 * Implements a tagged value whose strings, tables and type names live on the heap and belong to
 * exactly one instance. The factories fill a default value and return it, while copying,
 * assignment and destruction all go through copy and reset, which must treat each type code alike.
 * Copies are deep for strings and tables, but engine objects are shared by reference count.
 */
#include "CCLuaValue.h"

NS_CC_BEGIN

CCLuaValue CCLuaValue::intValue(int intValue)
{
    CCLuaValue value;
    value.m_type = CCLuaValueTypeInt;
    value.m_field.intValue = intValue;
    return value;
}

CCLuaValue CCLuaValue::floatValue(float floatValue)
{
    CCLuaValue value;
    value.m_type = CCLuaValueTypeFloat;
    value.m_field.floatValue = floatValue;
    return value;
}

CCLuaValue CCLuaValue::booleanValue(bool booleanValue)
{
    CCLuaValue value;
    value.m_type = CCLuaValueTypeBoolean;
    value.m_field.booleanValue = booleanValue;
    return value;
}

CCLuaValue CCLuaValue::stringValue(const char* stringValue)
{
    // A null pointer becomes an empty string, since std::string cannot be built from null.
    return CCLuaValue::stringValue(std::string(stringValue ? stringValue : ""));
}

CCLuaValue CCLuaValue::stringValue(const std::string& stringValue)
{
    CCLuaValue value;
    value.m_type = CCLuaValueTypeString;
    value.m_field.stringValue = new std::string(stringValue);
    return value;
}

CCLuaValue CCLuaValue::dictValue(const CCLuaValueDict& dictValue)
{
    CCLuaValue value;
    value.m_type = CCLuaValueTypeDict;
    value.m_field.dictValue = new CCLuaValueDict(dictValue);
    return value;
}

CCLuaValue CCLuaValue::arrayValue(const CCLuaValueArray& arrayValue)
{
    CCLuaValue value;
    value.m_type = CCLuaValueTypeArray;
    value.m_field.arrayValue = new CCLuaValueArray(arrayValue);
    return value;
}

CCLuaValue CCLuaValue::ccobjectValue(CCObject* ccobjectValue, const char* objectTypename)
{
    return CCLuaValue::ccobjectValue(ccobjectValue, std::string(objectTypename ? objectTypename : "CCObject"));
}

CCLuaValue CCLuaValue::ccobjectValue(CCObject* ccobjectValue, const std::string& objectTypename)
{
    CCLuaValue value;
    value.m_type = CCLuaValueTypeObject;
    value.m_field.ccobjectValue = ccobjectValue;
    // A null object is allowed and keeps the object type; copy and reset make the same test.
    if (ccobjectValue) {
        ccobjectValue->retain();
    }
    // Allocated even for a null object, because copy dereferences the name of every object value.
    value.m_objectTypename = new std::string(objectTypename);
    return value;
}

CCLuaValue::CCLuaValue()
    : m_type(CCLuaValueTypeInt)
    , m_objectTypename(nullptr)
{
    m_field.intValue = 0;
}

CCLuaValue::CCLuaValue(const CCLuaValue& rhs)
    : m_type(CCLuaValueTypeInt)
    , m_objectTypename(nullptr)
{
    m_field.intValue = 0;
    copy(rhs);
}

CCLuaValue& CCLuaValue::operator=(const CCLuaValue& rhs)
{
    // Without this test, self-assignment would free the contents in reset and then read them in
    // copy.
    if (this != &rhs) {
        reset();
        copy(rhs);
    }
    return *this;
}

CCLuaValue::~CCLuaValue()
{
    reset();
}

// Expects a value that owns nothing, as after construction or reset, because it overwrites the
// fields without freeing them.
void CCLuaValue::copy(const CCLuaValue& rhs)
{
    m_type = rhs.m_type;
    switch (m_type) {
    case CCLuaValueTypeString:
        m_field.stringValue = new std::string(*rhs.m_field.stringValue);
        break;
    case CCLuaValueTypeDict:
        // Copying the container runs the copy constructor on each element, so nested tables are
        // duplicated to their full depth and nested objects are retained once more.
        m_field.dictValue = new CCLuaValueDict(*rhs.m_field.dictValue);
        break;
    case CCLuaValueTypeArray:
        m_field.arrayValue = new CCLuaValueArray(*rhs.m_field.arrayValue);
        break;
    case CCLuaValueTypeObject:
        m_field.ccobjectValue = rhs.m_field.ccobjectValue;
        if (m_field.ccobjectValue) {
            m_field.ccobjectValue->retain();
        }
        m_objectTypename = new std::string(*rhs.m_objectTypename);
        break;
    default:
        // Int, float and boolean own no memory, so the whole union is copied without asking which
        // member is in use.
        m_field = rhs.m_field;
        break;
    }
}

void CCLuaValue::reset()
{
    switch (m_type) {
    case CCLuaValueTypeString:
        delete m_field.stringValue;
        break;
    case CCLuaValueTypeDict:
        // Destroys the elements too, each running its own reset, so nested objects are released.
        delete m_field.dictValue;
        break;
    case CCLuaValueTypeArray:
        delete m_field.arrayValue;
        break;
    case CCLuaValueTypeObject:
        if (m_field.ccobjectValue) {
            m_field.ccobjectValue->release();
        }
        delete m_objectTypename;
        m_objectTypename = nullptr;
        break;
    default:
        break;
    }
    // Returning to int 0 leaves no stale pointer behind, so a further reset frees nothing and copy
    // may fill the value again.
    m_type = CCLuaValueTypeInt;
    m_field.intValue = 0;
}

NS_CC_END
