#ifndef STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXOBJECTGROUP_H
#define STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXOBJECTGROUP_H

#include <string>

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCArray;
class CCDictionary;
class CCString;

// One object group of a TMX map: its objects (dictionaries of texts) and
// its own properties.
class CC_DLL CCTMXObjectGroup : public CCObject {
public:
    CCTMXObjectGroup();
    virtual ~CCTMXObjectGroup();

    virtual const CCPoint& getPositionOffset() { return m_tPositionOffset; }
    virtual void setPositionOffset(const CCPoint& offset) { m_tPositionOffset = offset; }
    virtual CCDictionary* getProperties() { return m_pProperties; }
    virtual void setProperties(CCDictionary* properties);
    virtual CCArray* getObjects() { return m_pObjects; }
    virtual void setObjects(CCArray* objects);

    const char* getGroupName() { return m_sGroupName.c_str(); }
    void setGroupName(const char* groupName) { m_sGroupName = groupName ? groupName : ""; }

    // The first object whose "name" is exactly the given one, or null.
    CCDictionary* objectNamed(const char* objectName);
    CCString* propertyNamed(const char* propertyName);

protected:
    CCPoint m_tPositionOffset;
    CCDictionary* m_pProperties;
    CCArray* m_pObjects;
    std::string m_sGroupName;
};

NS_CC_END

#endif
