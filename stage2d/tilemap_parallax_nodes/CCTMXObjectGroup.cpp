/*
 * Keeps one object group's objects and properties as retained collections and looks entries up by
 * exact name, answering null when the collection, the name or a matching entry is absent.
 */
#include "tilemap_parallax_nodes/CCTMXObjectGroup.h"

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"

NS_CC_BEGIN

CCTMXObjectGroup::CCTMXObjectGroup()
    : m_tPositionOffset(CCPointZero)
    , m_pProperties(new CCDictionary())
    , m_pObjects(CCArray::create())
{
    // create() hands back an autoreleased array, so it needs a retain; the dictionary made with
    // new already carries the reference this object owns.
    m_pObjects->retain();
}

CCTMXObjectGroup::~CCTMXObjectGroup()
{
    CC_SAFE_RELEASE(m_pObjects);
    CC_SAFE_RELEASE(m_pProperties);
}

void CCTMXObjectGroup::setProperties(CCDictionary* properties)
{
    // Retaining first keeps the dictionary alive when the same one is set again.
    CC_SAFE_RETAIN(properties);
    CC_SAFE_RELEASE(m_pProperties);
    m_pProperties = properties;
}

void CCTMXObjectGroup::setObjects(CCArray* objects)
{
    CC_SAFE_RETAIN(objects);
    CC_SAFE_RELEASE(m_pObjects);
    m_pObjects = objects;
}

CCDictionary* CCTMXObjectGroup::objectNamed(const char* objectName)
{
    if (!m_pObjects || !objectName) {
        return nullptr;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pObjects, pObj) {
        CCDictionary* dict = dynamic_cast<CCDictionary*>(pObj);
        if (!dict) {
            continue;
        }
        // An object without a name text is skipped.
        CCString* name = dynamic_cast<CCString*>(dict->objectForKey(std::string("name")));
        if (name && name->text == objectName) {
            return dict;
        }
    }
    return nullptr;
}

CCString* CCTMXObjectGroup::propertyNamed(const char* propertyName)
{
    if (!m_pProperties || !propertyName) {
        return nullptr;
    }
    return dynamic_cast<CCString*>(m_pProperties->objectForKey(std::string(propertyName)));
}

NS_CC_END
