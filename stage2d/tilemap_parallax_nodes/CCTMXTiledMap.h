#ifndef STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXTILEDMAP_H
#define STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXTILEDMAP_H

#include "base_nodes/CCNode.h"
#include "tilemap_parallax_nodes/CCTMXObjectGroup.h"
#include "tilemap_parallax_nodes/CCTMXXMLParser.h"

NS_CC_BEGIN

class CCArray;
class CCDictionary;
class CCString;
class CCTMXLayer;

// A TMX map: one CCTMXLayer child per visible tile layer (z and tag count
// the visible layers from 0), plus the map's object groups and properties.
class CC_DLL CCTMXTiledMap : public CCNode {
public:
    CCTMXTiledMap();
    virtual ~CCTMXTiledMap();

    // Null when the file cannot be read or parsed, or when a visible layer
    // has no usable tile data, tileset or texture.
    static CCTMXTiledMap* create(const char* tmxFile);
    static CCTMXTiledMap* createWithXML(const char* tmxString, const char* resourcePath);
    bool initWithTMXFile(const char* tmxFile);
    bool initWithXML(const char* tmxString, const char* resourcePath);

    virtual const CCSize& getMapSize() { return m_tMapSize; }
    virtual void setMapSize(const CCSize& size) { m_tMapSize = size; }
    virtual const CCSize& getTileSize() { return m_tTileSize; }
    virtual void setTileSize(const CCSize& size) { m_tTileSize = size; }
    virtual int getMapOrientation() { return m_nMapOrientation; }
    virtual void setMapOrientation(int orientation) { m_nMapOrientation = orientation; }
    virtual CCArray* getObjectGroups() { return m_pObjectGroups; }
    virtual void setObjectGroups(CCArray* groups);
    virtual CCDictionary* getProperties() { return m_pProperties; }
    virtual void setProperties(CCDictionary* properties);

    CCTMXLayer* layerNamed(const char* layerName);
    CCTMXObjectGroup* objectGroupNamed(const char* groupName);
    CCString* propertyNamed(const char* propertyName);
    CCDictionary* propertiesForGID(int gid);

protected:
    // False when a visible layer cannot be built.
    bool buildWithMapInfo(CCTMXMapInfo* mapInfo);
    CCTMXLayer* parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);
    CCTMXTilesetInfo* tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);

    CCSize m_tMapSize;
    CCSize m_tTileSize;
    int m_nMapOrientation;
    CCArray* m_pObjectGroups;
    CCDictionary* m_pProperties;
    CCDictionary* m_pTileProperties;
};

NS_CC_END

#endif
