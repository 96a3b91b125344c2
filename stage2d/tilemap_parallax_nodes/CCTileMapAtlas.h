#ifndef STAGE2D_TILEMAP_PARALLAX_NODES_CCTILEMAPATLAS_H
#define STAGE2D_TILEMAP_PARALLAX_NODES_CCTILEMAPATLAS_H

#include "base_nodes/CCAtlasNode.h"

NS_CC_BEGIN

struct sImageTGA;
class CCDictionary;

// A rectangular tile map laid out by a 24-bit TGA image: each pixel is a
// cell, its red value the tile (0 = none). All tiles are quads of one atlas.
// Positions outside the map are ignored (tileAt answers black).
class CC_DLL CCTileMapAtlas : public CCAtlasNode {
public:
    CCTileMapAtlas();
    virtual ~CCTileMapAtlas();

    // Null when the tile sheet or the map image cannot be loaded, or the map
    // image is not a 24-bit image.
    static CCTileMapAtlas* create(const char* tile, const char* mapFile, int tileWidth, int tileHeight);
    bool initWithTileFile(const char* tile, const char* mapFile, int tileWidth, int tileHeight);

    ccColor3B tileAt(const CCPoint& position);
    void setTile(const ccColor3B& tile, const CCPoint& position);
    void releaseMap();

    virtual sImageTGA* getTGAInfo() { return m_pTGAInfo; }
    virtual void setTGAInfo(sImageTGA* info) { m_pTGAInfo = info; }

    int getItemsToRender() const { return m_nItemsToRender; }
    CCDictionary* getPositionToAtlasIndex() { return m_pPosToAtlasIndex; }

    virtual void updateAtlasValues() override;

protected:
    void loadTGAfile(const char* file);
    void calculateItemsToRender();
    void updateAtlasValueAt(const CCPoint& pos, const ccColor3B& value, unsigned int index);
    // The cell's pixel, or null outside the map.
    unsigned char* cellAt(const CCPoint& position);

    sImageTGA* m_pTGAInfo;
    CCDictionary* m_pPosToAtlasIndex;
    int m_nItemsToRender;
};

NS_CC_END

#endif
