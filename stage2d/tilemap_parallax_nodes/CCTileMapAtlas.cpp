/*
 * Draws a grid of tiles from a map stored as an image: each cell is three bytes, and the first is
 * both the tile's index in the sheet and, when 0, the mark of an empty cell. Setup loads the map,
 * counts its filled cells, sizes the atlas for that many quads, then fills one quad per filled
 * cell. A dictionary from "x,y" to quad index is built in the same pass, so that a later tile
 * change rewrites a single quad. The pixels and the dictionary are needed only for lookups and
 * edits, and can be released while the quads stay.
 */
#include "tilemap_parallax_nodes/CCTileMapAtlas.h"

#include <cstdio>

#include "CCDirector.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCInteger.h"
#include "platform/CCFileUtils.h"
#include "support/image_support/TGAlib.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

NS_CC_BEGIN

CCTileMapAtlas::CCTileMapAtlas()
    : m_pTGAInfo(nullptr)
    , m_pPosToAtlasIndex(nullptr)
    , m_nItemsToRender(0)
{
}

CCTileMapAtlas::~CCTileMapAtlas()
{
    if (m_pTGAInfo) {
        tgaDestroy(m_pTGAInfo);
        m_pTGAInfo = nullptr;
    }
    CC_SAFE_RELEASE(m_pPosToAtlasIndex);
}

CCTileMapAtlas* CCTileMapAtlas::create(const char* tile, const char* mapFile, int tileWidth, int tileHeight)
{
    CCTileMapAtlas* pRet = new CCTileMapAtlas();
    if (pRet->initWithTileFile(tile, mapFile, tileWidth, tileHeight)) {
        pRet->autorelease();
        return pRet;
    }
    // Deleting directly is right here because the failed object was never autoreleased; the
    // destructor frees whatever map was already loaded.
    delete pRet;
    return nullptr;
}

bool CCTileMapAtlas::initWithTileFile(const char* tile, const char* mapFile, int tileWidth, int tileHeight)
{
    if (!mapFile || tileWidth <= 0 || tileHeight <= 0) {
        return false;
    }
    loadTGAfile(mapFile);
    // The cells are read as three bytes each: anything else is refused.
    if (!m_pTGAInfo || m_pTGAInfo->status != TGA_OK || m_pTGAInfo->bitsPerPixel != 24 || !m_pTGAInfo->pixels ||
        m_pTGAInfo->width <= 0 || m_pTGAInfo->height <= 0) {
        return false;
    }
    // The count has to be known before the base class initializer runs, because it is passed on as
    // the number of quads to make room for.
    calculateItemsToRender();

    if (!CCAtlasNode::initWithTileFile(tile, static_cast<unsigned int>(tileWidth), static_cast<unsigned int>(tileHeight),
                                       static_cast<unsigned int>(m_nItemsToRender))) {
        return false;
    }
    if (m_uItemsPerRow == 0) {
        return false;  // the sheet is narrower than one tile
    }
    // Must exist before updateAtlasValues(), which returns without filling anything when there is
    // no dictionary.
    m_pPosToAtlasIndex = new CCDictionary();
    updateAtlasValues();
    setContentSize(CCSizeMake(static_cast<float>(m_pTGAInfo->width * tileWidth),
                              static_cast<float>(m_pTGAInfo->height * tileHeight)));
    return true;
}

void CCTileMapAtlas::loadTGAfile(const char* file)
{
    if (m_pTGAInfo) {
        tgaDestroy(m_pTGAInfo);
    }
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(file);
    // The result may be null or carry an error status, so the caller checks both before it reads
    // any pixels.
    m_pTGAInfo = tgaLoad(fullPath.c_str());
}

void CCTileMapAtlas::calculateItemsToRender()
{
    m_nItemsToRender = 0;
    const int cells = m_pTGAInfo->width * m_pTGAInfo->height;
    const unsigned char* pixels = m_pTGAInfo->pixels;
    for (int i = 0; i < cells; ++i) {
        if (pixels[static_cast<size_t>(i) * 3] != 0) {
            ++m_nItemsToRender;
        }
    }
}

// Returns a writable pointer into the map's own pixels, or null when the position is outside or
// the map is released. It stays usable only until the map is freed.
unsigned char* CCTileMapAtlas::cellAt(const CCPoint& position)
{
    if (!m_pTGAInfo || !m_pTGAInfo->pixels) {
        return nullptr;
    }
    const float x = position.x;
    const float y = position.y;
    // Written as a negated conjunction so that NaN coordinates, which fail every comparison, are
    // rejected too.
    if (!(x >= 0 && y >= 0 && x < m_pTGAInfo->width && y < m_pTGAInfo->height)) {
        return nullptr;
    }
    const unsigned int index = static_cast<unsigned int>(x + y * m_pTGAInfo->width);
    // Both coordinates can be in range while the index is not: on a 10 by 10 map, x 9 and y 9.9
    // give 108, past the last cell, 99.
    if (index >= static_cast<unsigned int>(m_pTGAInfo->width * m_pTGAInfo->height)) {
        return nullptr;
    }
    return m_pTGAInfo->pixels + static_cast<size_t>(index) * 3;
}

ccColor3B CCTileMapAtlas::tileAt(const CCPoint& position)
{
    const unsigned char* cell = cellAt(position);
    if (!cell) {
        return ccColor3B{0, 0, 0};
    }
    return ccColor3B{cell[0], cell[1], cell[2]};
}

void CCTileMapAtlas::setTile(const ccColor3B& tile, const CCPoint& position)
{
    unsigned char* cell = cellAt(position);
    if (!cell || cell[0] == 0 || !m_pPosToAtlasIndex) {
        return;  // a tile can only replace a tile
    }
    cell[0] = tile.r;
    cell[1] = tile.g;
    cell[2] = tile.b;

    char key[32];
    // The key must match the text built in updateAtlasValues(), so fractions are cut off: 3.7 and
    // 2 give "3,2".
    snprintf(key, sizeof(key), "%ld,%ld", static_cast<long>(position.x), static_cast<long>(position.y));
    CCInteger* num = dynamic_cast<CCInteger*>(m_pPosToAtlasIndex->objectForKey(std::string(key)));
    if (!num) {
        return;
    }
    updateAtlasValueAt(position, tile, static_cast<unsigned int>(num->getValue()));
}

void CCTileMapAtlas::updateAtlasValueAt(const CCPoint& pos, const ccColor3B& value, unsigned int index)
{
    // Quads are written straight into the atlas array, so the index must be within its capacity;
    // the second test prevents a division by zero below.
    if (index >= m_pTextureAtlas->getCapacity() || m_uItemsPerRow == 0) {
        return;
    }
    const int x = static_cast<int>(pos.x);
    const int y = static_cast<int>(pos.y);
    // Here row is the step across the sheet and col the step down. With 8 tiles per row, value 10
    // gives row 2 and col 1, the third tile of the second line.
    const float row = static_cast<float>(value.r % m_uItemsPerRow);
    const float col = static_cast<float>(value.r / m_uItemsPerRow);

    CCTexture2D* texture = m_pTextureAtlas->getTexture();
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    // Item sizes are scaled to pixels because the texture is measured in pixels; the vertices
    // below use the unscaled sizes.
    const float itemWidthInPixels = m_uItemWidth * scale;
    const float itemHeightInPixels = m_uItemHeight * scale;

    const float left = row * itemWidthInPixels / textureWide;
    const float right = left + itemWidthInPixels / textureWide;
    const float top = col * itemHeightInPixels / textureHigh;
    const float bottom = top + itemHeightInPixels / textureHigh;

    ccV3F_C4B_T2F_Quad* quad = &(m_pTextureAtlas->getQuads()[index]);
    quad->tl.texCoords.u = left;
    quad->tl.texCoords.v = top;
    quad->tr.texCoords.u = right;
    quad->tr.texCoords.v = top;
    quad->bl.texCoords.u = left;
    quad->bl.texCoords.v = bottom;
    quad->br.texCoords.u = right;
    quad->br.texCoords.v = bottom;

    const float tw = static_cast<float>(m_uItemWidth);
    const float th = static_cast<float>(m_uItemHeight);
    // Cell y 0 lies at the bottom of the node and y grows upwards.
    quad->bl.vertices = vertex3(x * tw, y * th, 0.0f);
    quad->br.vertices = vertex3(x * tw + tw, y * th, 0.0f);
    quad->tl.vertices = vertex3(x * tw, y * th + th, 0.0f);
    quad->tr.vertices = vertex3(x * tw + tw, y * th + th, 0.0f);

    const ccColor3B& color = getDisplayedColor();
    const ccColor4B color4 = {color.r, color.g, color.b, getDisplayedOpacity()};
    quad->tl.colors = color4;
    quad->tr.colors = color4;
    quad->bl.colors = color4;
    quad->br.colors = color4;

    m_pTextureAtlas->setDirty(true);
    const unsigned int totalQuads = m_pTextureAtlas->getTotalQuads();
    // Grows the drawn count only when the index lies beyond it, so rewriting an existing quad
    // leaves the count alone.
    if (index + 1 > totalQuads) {
        m_pTextureAtlas->increaseTotalQuadsWith(index + 1 - totalQuads);
    }
}

void CCTileMapAtlas::updateAtlasValues()
{
    if (!m_pTGAInfo || !m_pTGAInfo->pixels || !m_pPosToAtlasIndex) {
        return;
    }
    int total = 0;
    for (int x = 0; x < m_pTGAInfo->width; x++) {
        for (int y = 0; y < m_pTGAInfo->height; y++) {
            // Keeps the quad index below the count the atlas was sized for, even if more cells are
            // filled now than when they were counted.
            if (total < m_nItemsToRender) {
                const unsigned char* cell = m_pTGAInfo->pixels + (static_cast<size_t>(x) + static_cast<size_t>(y) * m_pTGAInfo->width) * 3;
                if (cell[0] != 0) {
                    const ccColor3B value = {cell[0], cell[1], cell[2]};
                    updateAtlasValueAt(CCPointMake(static_cast<float>(x), static_cast<float>(y)), value,
                                       static_cast<unsigned int>(total));
                    char key[32];
                    snprintf(key, sizeof(key), "%d,%d", x, y);
                    CCInteger* num = CCInteger::create(total);
                    m_pPosToAtlasIndex->setObject(num, std::string(key));
                    // Advances only for filled cells, which keeps the indices free of gaps. In a 2
                    // by 2 map with only 0,0 empty, cell 0,1 gets quad 0, 1,0 gets 1 and 1,1 gets
                    // 2.
                    total++;
                }
            }
        }
    }
}

// Afterwards tileAt() returns black for every position, and setTile() and updateAtlasValues() do
// nothing, since they test for the null pointers left here.
void CCTileMapAtlas::releaseMap()
{
    if (m_pTGAInfo) {
        tgaDestroy(m_pTGAInfo);
    }
    m_pTGAInfo = nullptr;
    CC_SAFE_RELEASE_NULL(m_pPosToAtlasIndex);
}

NS_CC_END
