#ifndef STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXLAYER_H
#define STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXLAYER_H

#include <string>

#include "sprite_nodes/CCSpriteBatchNode.h"
#include "support/data_support/ccCArray.h"

NS_CC_BEGIN

class CCDictionary;
class CCSprite;
class CCString;
class CCTMXLayerInfo;
class CCTMXMapInfo;
class CCTMXTilesetInfo;

// One tile layer of a TMX map: a batch node whose atlas holds one quad per
// non-empty cell, in cell order. Sprites exist only for the tiles asked for
// with tileAt. Coordinates outside the layer and GIDs outside its tileset
// are refused (0, null or no change): scripts and downloaded maps reach
// these operations.
class CC_DLL CCTMXLayer : public CCSpriteBatchNode {
public:
    CCTMXLayer();
    virtual ~CCTMXLayer();

    static CCTMXLayer* create(CCTMXTilesetInfo* tilesetInfo, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);
    bool initWithTilesetInfo(CCTMXTilesetInfo* tilesetInfo, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);

    virtual const CCSize& getLayerSize() { return m_tLayerSize; }
    virtual void setLayerSize(const CCSize& size) { m_tLayerSize = size; }
    virtual const CCSize& getMapTileSize() { return m_tMapTileSize; }
    virtual void setMapTileSize(const CCSize& size) { m_tMapTileSize = size; }
    virtual unsigned int* getTiles() { return m_pTiles; }
    virtual void setTiles(unsigned int* tiles) { m_pTiles = tiles; }
    virtual CCTMXTilesetInfo* getTileSet() { return m_pTileSet; }
    virtual void setTileSet(CCTMXTilesetInfo* tileSet);
    virtual unsigned int getLayerOrientation() { return m_uLayerOrientation; }
    virtual void setLayerOrientation(unsigned int orientation) { m_uLayerOrientation = orientation; }
    virtual CCDictionary* getProperties() { return m_pProperties; }
    virtual void setProperties(CCDictionary* properties);

    const char* getLayerName() { return m_sLayerName.c_str(); }
    void setLayerName(const char* layerName) { m_sLayerName = layerName ? layerName : ""; }

    // Frees the tile words and the atlas index array; no tile operation may
    // follow.
    void releaseMap();

    // The tile's sprite, made at the first ask. Where the layer cannot take
    // it in (or, for setTileGID, cannot grow), std::bad_alloc with the layer
    // as it was.
    CCSprite* tileAt(const CCPoint& tileCoordinate);
    unsigned int tileGIDAt(const CCPoint& tileCoordinate);
    // The word's flag bits go to `flags` when given.
    unsigned int tileGIDAt(const CCPoint& tileCoordinate, unsigned int* flags);
    void setTileGID(unsigned int gid, const CCPoint& tileCoordinate);
    void setTileGID(unsigned int gid, const CCPoint& tileCoordinate, unsigned int flags);
    void removeTileAt(const CCPoint& tileCoordinate);
    CCPoint positionAt(const CCPoint& tileCoordinate);
    CCString* propertyNamed(const char* propertyName);

    // Builds the quads of every tile. False when a GID lies past the tileset
    // or the tileset's image holds no whole tile.
    bool setupTiles();

    using CCSpriteBatchNode::addChild;
    virtual void addChild(CCNode* child, int zOrder, int tag) override;
    using CCSpriteBatchNode::removeChild;
    virtual void removeChild(CCNode* child, bool cleanup) override;

    int getVertexZValue() const { return m_nVertexZvalue; }
    bool usesAutomaticVertexZ() const { return m_bUseAutomaticVertexZ; }
    // The cell index each atlas quad shows, in atlas order.
    unsigned int atlasIndexCount() const { return m_pAtlasIndexArray ? m_pAtlasIndexArray->count : 0; }
    int cellIndexAtAtlasIndex(unsigned int index) const;

private:
    bool isInside(const CCPoint& pos) const;
    bool gidInTileset(unsigned int gid) const;
    CCPoint positionForIsoAt(const CCPoint& pos);
    CCPoint positionForOrthoAt(const CCPoint& pos);
    CCPoint positionForHexAt(const CCPoint& pos);
    CCPoint calculateLayerOffset(const CCPoint& offset);
    int vertexZForPos(const CCPoint& pos);
    void parseInternalProperties();
    void setupTileSprite(CCSprite* sprite, const CCPoint& pos, unsigned int gid);
    CCSprite* reusedTileWithRect(const CCRect& rect);
    CCSprite* insertTileForGID(unsigned int gid, const CCPoint& pos);
    CCSprite* updateTileForGID(unsigned int gid, const CCPoint& pos);
    CCSprite* appendTileForGID(unsigned int gid, const CCPoint& pos);
    unsigned int atlasIndexForExistantZ(unsigned int z);
    unsigned int atlasIndexForNewZ(int z);

    CCSize m_tLayerSize;
    CCSize m_tMapTileSize;
    unsigned int* m_pTiles;
    CCTMXTilesetInfo* m_pTileSet;
    unsigned int m_uLayerOrientation;
    CCDictionary* m_pProperties;
    std::string m_sLayerName;
    unsigned char m_cOpacity;
    int m_nVertexZvalue;
    bool m_bUseAutomaticVertexZ;
    CCSprite* m_pReusedTile;
    _ccCArray* m_pAtlasIndexArray;
    float m_fContentScaleFactor;
    unsigned int m_uCells;
    unsigned int m_uWidth;
    unsigned int m_uHeight;
};

NS_CC_END

#endif
