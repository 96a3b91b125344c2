/*
 * Draws one layer of a tile map as quads in a sprite batch's atlas. m_pTiles holds a word per
 * cell, row by row, with the GID and its flip flags; m_pAtlasIndexArray holds, for each quad in
 * atlas order, the index of its cell, always rising so that a binary search can find a cell's
 * quad. initWithTilesetInfo takes over the words, setupTiles then turns them into quads, and
 * setTileGID and removeTileAt later change word, index entry and quad together. Quads are computed
 * through one reused sprite, while tileAt makes a real child sprite on demand, tagged with its
 * cell index.
 */
#include "tilemap_parallax_nodes/CCTMXLayer.h"

#include <cerrno>
#include <cstdint>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCFailedContent.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"
#include "tilemap_parallax_nodes/CCTMXXMLParser.h"

NS_CC_BEGIN

namespace {

// Turns a rectangle in texture pixels into points: 64 pixels at scale 2 become 32.
CCRect scaledRect(const CCRect& r, float scale)
{
    return CCRectMake(r.origin.x / scale, r.origin.y / scale, r.size.width / scale, r.size.height / scale);
}

// The array's slots are pointers, but here they carry plain cell indices and must never be
// dereferenced or released.
int storedZ(const _ccCArray* arr, unsigned int i) { return static_cast<int>(reinterpret_cast<intptr_t>(arr->items[i])); }

} // namespace

CCTMXLayer::CCTMXLayer()
    : m_tLayerSize(CCSizeZero)
    , m_tMapTileSize(CCSizeZero)
    , m_pTiles(nullptr)
    , m_pTileSet(nullptr)
    , m_uLayerOrientation(CCTMXOrientationOrtho)
    , m_pProperties(nullptr)
    , m_cOpacity(255)
    , m_nVertexZvalue(0)
    , m_bUseAutomaticVertexZ(false)
    , m_pReusedTile(nullptr)
    , m_pAtlasIndexArray(nullptr)
    , m_fContentScaleFactor(1.0f)
    , m_uCells(0)
    , m_uWidth(0)
    , m_uHeight(0)
{
}

// Also runs on a layer whose init failed, so every member may still be null here.
CCTMXLayer::~CCTMXLayer()
{
    CC_SAFE_RELEASE(m_pTileSet);
    CC_SAFE_RELEASE(m_pReusedTile);
    CC_SAFE_RELEASE(m_pProperties);
    if (m_pAtlasIndexArray) {
        ccCArrayFree(m_pAtlasIndexArray);
        m_pAtlasIndexArray = nullptr;
    }
    delete[] m_pTiles;
    m_pTiles = nullptr;
}

// The caller gets an autoreleased layer, or null when the init refuses its input.
CCTMXLayer* CCTMXLayer::create(CCTMXTilesetInfo* tilesetInfo, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
{
    CCTMXLayer* pRet = new CCTMXLayer();
    if (pRet->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// Everything that can be refused is tested before the tile words change hands, so a false return
// leaves the record with its words.
bool CCTMXLayer::initWithTilesetInfo(CCTMXTilesetInfo* tilesetInfo, CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
{
    if (!layerInfo || !mapInfo || !layerInfo->m_pTiles) {
        return false;
    }
    const unsigned int cells = layerInfo->cellCount();
    if (cells == 0) {
        return false;
    }
    const CCSize size = layerInfo->m_tLayerSize;
    // Guesses that about a third of the cells are filled: a layer of 10 by 10 starts with room for
    // 36 quads. The added one keeps the capacity above zero, and setupTiles grows the atlas when
    // the guess was too low.
    const unsigned int capacity = static_cast<unsigned int>(size.width * size.height * 0.35f + 1);

    bool ok;
    if (tilesetInfo) {
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(tilesetInfo->m_sSourceImage.c_str());
        ok = texture && CCSpriteBatchNode::initWithTexture(texture, capacity);
    } else {
        // A layer whose cells are all empty has no tileset: it draws nothing
        // until tiles are added, which its missing tileset refuses.
        ok = CCSpriteBatchNode::init();
    }
    if (!ok) {
        return false;
    }

    m_sLayerName = layerInfo->m_sName;
    m_tLayerSize = size;
    m_uCells = cells;
    m_uWidth = static_cast<unsigned int>(size.width);
    m_uHeight = static_cast<unsigned int>(size.height);
    // the layer owns the tile words from now on: a second layer made from
    // the same record finds none, and the record frees none
    m_pTiles = layerInfo->m_pTiles;
    layerInfo->m_pTiles = nullptr;
    layerInfo->m_bOwnTiles = false;
    m_cOpacity = layerInfo->m_cOpacity;
    setProperties(CCDictionary::createWithDictionary(layerInfo->getProperties()));
    // The scale factor, the tile size and the orientation must be set before the offset and the
    // content size below are worked out from them.
    m_fContentScaleFactor = CCDirector::sharedDirector()->getContentScaleFactor();
    setTileSet(tilesetInfo);
    m_tMapTileSize = mapInfo->getTileSize();
    m_uLayerOrientation = static_cast<unsigned int>(mapInfo->getOrientation());

    const CCPoint offset = calculateLayerOffset(layerInfo->m_tOffset);
    setPosition(CCPointMake(offset.x / m_fContentScaleFactor, offset.y / m_fContentScaleFactor));

    // One slot per cell is enough for the pass in setupTiles, whose appends therefore do not check
    // the capacity.
    m_pAtlasIndexArray = ccCArrayNew(cells);
    setContentSize(CCSizeMake(m_tLayerSize.width * m_tMapTileSize.width / m_fContentScaleFactor,
                              m_tLayerSize.height * m_tMapTileSize.height / m_fContentScaleFactor));
    m_bUseAutomaticVertexZ = false;
    m_nVertexZvalue = 0;
    return true;
}

// Retains the new tileset before releasing the old one, so that setting the same object again
// cannot free it. Null is accepted and leaves the layer without a tileset.
void CCTMXLayer::setTileSet(CCTMXTilesetInfo* tileSet)
{
    CC_SAFE_RETAIN(tileSet);
    CC_SAFE_RELEASE(m_pTileSet);
    m_pTileSet = tileSet;
}

// Retains before it releases, for the same reason as setTileSet.
void CCTMXLayer::setProperties(CCDictionary* properties)
{
    CC_SAFE_RETAIN(properties);
    CC_SAFE_RELEASE(m_pProperties);
    m_pProperties = properties;
}

// Frees the tile words and the index array while the quads stay in the atlas and go on being
// drawn. Afterwards isInside is false for every position, so tileGIDAt gives 0, tileAt gives null,
// and setTileGID and removeTileAt do nothing. The pointers are nulled because the destructor frees
// them too.
void CCTMXLayer::releaseMap()
{
    delete[] m_pTiles;
    m_pTiles = nullptr;
    if (m_pAtlasIndexArray) {
        ccCArrayFree(m_pAtlasIndexArray);
        m_pAtlasIndexArray = nullptr;
    }
}

// Doubles as the test that the map has not been released. Fractions are allowed, since callers cut
// them off: in a layer 10 wide, x = 9.5 passes and means column 9. Negative values must fail here,
// before any cast to unsigned.
bool CCTMXLayer::isInside(const CCPoint& pos) const
{
    return m_pTiles && m_pAtlasIndexArray && pos.x >= 0 && pos.y >= 0 && pos.x < m_uWidth && pos.y < m_uHeight;
}

// Flags are masked off first, and the lower bound is tested before the subtraction, which would
// otherwise wrap around. With a first GID of 17 and 16 tiles, 17 to 32 pass and 33 fails because
// 33 - 17 is 16.
bool CCTMXLayer::gidInTileset(unsigned int gid) const
{
    gid &= kCCFlippedMask;
    return m_pTileSet && gid >= m_pTileSet->m_uFirstGid && gid - m_pTileSet->m_uFirstGid < m_pTileSet->tileCount();
}

// Goes from a quad back to its cell, with -1 for an index past the last quad. In a layer 10 wide,
// a result of 23 means column 3 of row 2.
int CCTMXLayer::cellIndexAtAtlasIndex(unsigned int index) const
{
    return index < atlasIndexCount() ? storedZ(m_pAtlasIndexArray, index) : -1;
}

// Walks the cells in rising order, which is why each quad can simply be appended at the end. It
// returns false for a released map, an unusable tileset, a failed growth or a GID the tileset
// lacks; quads appended before a bad GID was met stay in the atlas.
bool CCTMXLayer::setupTiles()
{
    if (!m_pTiles || !m_pAtlasIndexArray) {
        return false;  // the map was released
    }
    if (m_pTileSet) {
        CCTexture2D* texture = m_pobTextureAtlas->getTexture();
        m_pTileSet->m_tImageSize = texture->getContentSizeInPixels();
        // Nearest-texel sampling keeps the colours of neighbouring tiles in the image from
        // bleeding into a tile's edges.
        texture->setAliasTexParameters();
        // rectForGID divides by the column count
        if (m_pTileSet->columns() == 0 || m_pTileSet->rows() == 0) {
            return false;
        }
    }

    // Must come before the first tile is appended, because setupTileSprite asks vertexZForPos for
    // a depth that depends on these properties.
    parseInternalProperties();

    // The atlas takes every tile in one step rather than growing by a third
    // at a time, each growth copying the quads and sending them to GL again.
    unsigned int tiles = 0;
    // Counts each non-zero word, including those of earlier tilesets that are left out below, so
    // the number is an upper limit.
    for (unsigned int z = 0; z < m_uCells; ++z) {
        tiles += m_pTiles[z] != 0 ? 1 : 0;
    }
    if (tiles > m_pobTextureAtlas->getCapacity() && !m_pobTextureAtlas->resizeCapacity(tiles)) {
        CCLog("tile layer %s: cannot grow the atlas to %u quads: %s", m_sLayerName.c_str(), tiles,
              CCFailedContent::systemReason(ENOMEM).c_str());
        return false;
    }

    for (unsigned int y = 0; y < m_uHeight; ++y) {
        for (unsigned int x = 0; x < m_uWidth; ++x) {
            const unsigned int z = x + y * m_uWidth;
            const unsigned int word = m_pTiles[z];
            if (word == 0) {
                continue;
            }
            const unsigned int gid = word & kCCFlippedMask;
            if (!m_pTileSet) {
                return false;  // no tileset holds the GID
            }
            // The cleared word matches the missing quad: tileGIDAt reports the cell as empty, and
            // a later setTileGID inserts a tile instead of looking for a quad to update.
            if (gid < m_pTileSet->m_uFirstGid) {
                // a tile of an earlier tileset: one tileset per layer, so it
                // is left out
                m_pTiles[z] = 0;
                continue;
            }
            if (!gidInTileset(gid)) {
                return false;  // past every tile of the tileset
            }
            // The whole word is passed, not the bare GID, so that the flip flags reach the sprite.
            appendTileForGID(word, CCPointMake(static_cast<float>(x), static_cast<float>(y)));
        }
    }
    return true;
}

// Null when the property is missing or its value is not a string.
CCString* CCTMXLayer::propertyNamed(const char* propertyName)
{
    if (!m_pProperties || !propertyName) {
        return nullptr;
    }
    return dynamic_cast<CCString*>(m_pProperties->objectForKey(std::string(propertyName)));
}

// The property is either the word "automatic", which gives tiles a depth by their cell, or a
// number that becomes the depth of all tiles. Automatic depth comes with the alpha-test shader,
// which discards fragments by alpha so that a tile's see-through parts need not hide what lies
// behind them.
void CCTMXLayer::parseInternalProperties()
{
    CCString* vertexz = propertyNamed("cc_vertexz");
    if (!vertexz) {
        return;
    }
    if (vertexz->text == "automatic") {
        m_bUseAutomaticVertexZ = true;
        CCString* alphaFuncVal = propertyNamed("cc_alpha_func");
        const float alphaFuncValue = alphaFuncVal ? alphaFuncVal->floatValue() : 0.0f;
        CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
        setShaderProgram(program);
        if (program) {
            const GLint alphaValueLocation = program->getUniformLocationForName("CC_alpha_value");
            // GL sets a uniform on the program in use, so the program is made current first.
            program->use();
            program->setUniformLocationWith1f(alphaValueLocation, alphaFuncValue);
        }
    } else {
        m_nVertexZvalue = vertexz->intValue();
    }
}

// Returns the one scratch sprite that computes quads. It is owned by the layer and is not a child
// of it, and the next call overwrites it, so a caller must be done with it by then.
CCSprite* CCTMXLayer::reusedTileWithRect(const CCRect& rect)
{
    if (!m_pReusedTile) {
        m_pReusedTile = new CCSprite();
        m_pReusedTile->initWithTexture(m_pobTextureAtlas->getTexture(), rect, false);
        m_pReusedTile->setBatchNode(this);
    } else {
        m_pReusedTile->setBatchNode(nullptr);
        m_pReusedTile->setTextureRect(rect, false, rect.size);
        m_pReusedTile->setBatchNode(this);
    }
    return m_pReusedTile;
}

// Gives a sprite the position, depth, opacity and orientation of the tile at pos; gid is the full
// word with its flags. The sprite's texture rectangle must be set beforehand, because the diagonal
// case reads its content size.
void CCTMXLayer::setupTileSprite(CCSprite* sprite, const CCPoint& pos, unsigned int gid)
{
    const CCPoint position = positionAt(pos);
    sprite->setPosition(position);
    sprite->setVertexZ(static_cast<float>(vertexZForPos(pos)));
    sprite->setAnchorPoint(CCPointZero);
    sprite->setOpacity(m_cOpacity);
    // The reused sprite still carries the flips and rotation of the tile before, so they are
    // cleared first.
    sprite->setFlipX(false);
    sprite->setFlipY(false);
    sprite->setRotation(0.0f);

    // The diagonal flag swaps the tile's axes, which flips alone cannot do, so it becomes a
    // quarter turn, mirrored in two of the four cases.
    if (gid & kCCTMXTileDiagonalFlag) {
        // rotation and flips turn around the tile's centre
        sprite->setAnchorPoint(CCPointMake(0.5f, 0.5f));
        const CCSize& size = sprite->getContentSize();
        // After a quarter turn width and height trade places, so half the height goes to x. A tile
        // 32 wide and 64 high at (0, 0) gets its centre at (32, 16) and covers 64 by 32 from the
        // same corner.
        sprite->setPosition(CCPointMake(position.x + size.height / 2, position.y + size.width / 2));
        const unsigned int flag = gid & (kCCTMXTileHorizontalFlag | kCCTMXTileVerticalFlag);
        if (flag == kCCTMXTileHorizontalFlag) {
            sprite->setRotation(90.0f);
        } else if (flag == kCCTMXTileVerticalFlag) {
            sprite->setRotation(270.0f);
        } else if (flag == (kCCTMXTileHorizontalFlag | kCCTMXTileVerticalFlag)) {
            sprite->setRotation(90.0f);
            sprite->setFlipX(true);
        } else {
            sprite->setRotation(270.0f);
            sprite->setFlipX(true);
        }
    } else {
        if (gid & kCCTMXTileHorizontalFlag) {
            sprite->setFlipX(true);
        }
        if (gid & kCCTMXTileVerticalFlag) {
            sprite->setFlipY(true);
        }
    }
}

// Adds a quad at the end of the atlas. The tileset must be set and hold the GID, and the cell must
// lie after every cell already present, or the index array would lose its order. The word is not
// stored, because setupTiles has just read it from m_pTiles. The returned sprite is the shared
// scratch one.
CCSprite* CCTMXLayer::appendTileForGID(unsigned int gid, const CCPoint& pos)
{
    const CCRect rect = scaledRect(m_pTileSet->rectForGID(gid), CCDirector::sharedDirector()->getContentScaleFactor());
    // The cell index counts row by row: column 3 of row 2 in a layer 10 wide is 3 + 2 * 10 = 23.
    const int z = static_cast<int>(pos.x + pos.y * m_tLayerSize.width);
    CCSprite* tile = reusedTileWithRect(rect);
    setupTileSprite(tile, pos, gid);

    const unsigned int indexForZ = m_pAtlasIndexArray->count;
    insertQuadFromSprite(tile, indexForZ);
    ccCArrayInsertValueAtIndex(m_pAtlasIndexArray, reinterpret_cast<void*>(static_cast<intptr_t>(z)), indexForZ);
    return tile;
}

// Adds a quad for a cell that was empty, at the place that keeps the index array rising. The
// caller has already checked the position and the GID.
CCSprite* CCTMXLayer::insertTileForGID(unsigned int gid, const CCPoint& pos)
{
    const CCRect rect = scaledRect(m_pTileSet->rectForGID(gid), CCDirector::sharedDirector()->getContentScaleFactor());
    const int z = static_cast<int>(pos.x + pos.y * m_tLayerSize.width);
    CCSprite* tile = reusedTileWithRect(rect);
    setupTileSprite(tile, pos, gid);

    const unsigned int indexForZ = atlasIndexForNewZ(z);
    // the room among the indices, then in the atlas, is had before anything
    // changes: a refused growth throws with the layer as it was
    if (m_pAtlasIndexArray->count + 1 >= m_pAtlasIndexArray->capacity) {
        ccCArrayDoubleCapacity(m_pAtlasIndexArray);
    }
    insertQuadFromSprite(tile, indexForZ);
    ccCArrayInsertValueAtIndex(m_pAtlasIndexArray, reinterpret_cast<void*>(static_cast<intptr_t>(z)), indexForZ);

    // tile sprites after the new quad move up by one
    if (m_pChildren) {
        CCObject* pObject = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObject) {
            CCSprite* child = dynamic_cast<CCSprite*>(pObject);
            // Without this step a child sprite would point at its neighbour's quad: after an
            // insertion at 4, the sprite at 4 moves to 5.
            if (child && child->getAtlasIndex() >= indexForZ) {
                child->setAtlasIndex(child->getAtlasIndex() + 1);
            }
        }
    }
    // The word is written last, so an exception from the steps above leaves the cell marked as
    // empty.
    m_pTiles[z] = gid;
    return tile;
}

// Rewrites the quad of a filled cell in place. The cell keeps its place in the atlas, so the index
// array does not change. Null means the cell has no quad, and then its word is left alone too.
CCSprite* CCTMXLayer::updateTileForGID(unsigned int gid, const CCPoint& pos)
{
    const CCRect rect = scaledRect(m_pTileSet->rectForGID(gid), m_fContentScaleFactor);
    const int z = static_cast<int>(pos.x + pos.y * m_tLayerSize.width);
    const unsigned int indexForZ = atlasIndexForExistantZ(static_cast<unsigned int>(z));
    if (indexForZ == CC_INVALID_INDEX) {
        return nullptr;
    }
    CCSprite* tile = reusedTileWithRect(rect);
    setupTileSprite(tile, pos, gid);
    // Aims the scratch sprite at the existing quad; the dirty mark is what makes updateTransform
    // write it out.
    tile->setAtlasIndex(indexForZ);
    tile->setDirty(true);
    tile->updateTransform();
    m_pTiles[z] = gid;
    return tile;
}

// Binary search for the quad of a cell, relying on the rising order of the array. With cells 0, 2,
// 5 and 7 stored, looking for 5 gives index 2, while looking for 3 narrows to an empty range and
// gives CC_INVALID_INDEX.
unsigned int CCTMXLayer::atlasIndexForExistantZ(unsigned int z)
{
    if (!m_pAtlasIndexArray) {
        return CC_INVALID_INDEX;
    }
    unsigned int lo = 0;
    unsigned int hi = m_pAtlasIndexArray->count;
    const int key = static_cast<int>(z);
    while (lo < hi) {
        const unsigned int mid = lo + (hi - lo) / 2;
        const int value = storedZ(m_pAtlasIndexArray, mid);
        if (value == key) {
            return mid;
        }
        if (value < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return CC_INVALID_INDEX;
}

// Finds where a new cell belongs: before the first larger one, or at the end. With 0, 2 and 5
// stored, cell 3 goes to index 2.
unsigned int CCTMXLayer::atlasIndexForNewZ(int z)
{
    unsigned int i = 0;
    for (; i < m_pAtlasIndexArray->count; ++i) {
        if (storedZ(m_pAtlasIndexArray, i) > z) {
            break;
        }
    }
    return i;
}

unsigned int CCTMXLayer::tileGIDAt(const CCPoint& pos) { return tileGIDAt(pos, nullptr); }

// Splits the cell's word into the GID, which is returned, and the flags, which are stored only if
// a pointer is given. Outside the layer both are 0, the same answer as for an empty cell.
unsigned int CCTMXLayer::tileGIDAt(const CCPoint& pos, unsigned int* flags)
{
    if (flags) {
        *flags = 0;
    }
    if (!isInside(pos)) {
        return 0;
    }
    const unsigned int idx = static_cast<unsigned int>(pos.x) + static_cast<unsigned int>(pos.y) * m_uWidth;
    const unsigned int tile = m_pTiles[idx];
    if (flags) {
        *flags = tile & kCCFlipedAll;
    }
    return tile & kCCFlippedMask;
}

// Makes a child sprite for a tile that until now was only a quad, or returns the one made earlier,
// found by its cell index as tag. An empty cell or a position outside the layer gives null.
CCSprite* CCTMXLayer::tileAt(const CCPoint& pos)
{
    if (!isInside(pos)) {
        return nullptr;
    }
    const unsigned int gid = tileGIDAt(pos);
    if (gid == 0) {
        return nullptr;
    }
    const int z = static_cast<int>(static_cast<unsigned int>(pos.x) + static_cast<unsigned int>(pos.y) * m_uWidth);
    CCSprite* tile = dynamic_cast<CCSprite*>(getChildByTag(z));
    if (tile) {
        return tile;
    }
    const unsigned int indexForZ = atlasIndexForExistantZ(static_cast<unsigned int>(z));
    if (indexForZ == CC_INVALID_INDEX || !m_pTileSet) {
        return nullptr;
    }
    const CCRect rect = scaledRect(m_pTileSet->rectForGID(gid), CCDirector::sharedDirector()->getContentScaleFactor());
    tile = new CCSprite();
    try {
        tile->initWithTexture(getTexture(), rect);
        tile->setBatchNode(this);
        // the sprite shows the tile as drawn, flips included
        setupTileSprite(tile, CCPointMake(static_cast<float>(static_cast<unsigned int>(pos.x)),
                                          static_cast<float>(static_cast<unsigned int>(pos.y))),
                        m_pTiles[z]);
        // The tile's quad is already in the atlas, so the sprite takes over that index instead of
        // inserting a second quad.
        addSpriteWithoutQuad(tile, indexForZ, z);
    } catch (...) {
        // (taking it in was refused: it goes, the layer as it was)
        tile->release();
        throw;
    }
    // Drops the reference from new; the layer's child list keeps the sprite alive, and the caller
    // does not own it.
    tile->release();
    return tile;
}

void CCTMXLayer::setTileGID(unsigned int gid, const CCPoint& pos) { setTileGID(gid, pos, 0); }

// Compares the old and new contents of the cell and then removes, inserts or updates. Positions
// outside the layer and GIDs the tileset lacks are ignored.
void CCTMXLayer::setTileGID(unsigned int gid, const CCPoint& tileCoordinate, unsigned int flags)
{
    if (!isInside(tileCoordinate)) {
        return;
    }
    // Flag bits inside gid are dropped: flips count only when passed in flags.
    gid &= kCCFlippedMask;
    flags &= kCCFlipedAll;
    if (gid != 0 && !gidInTileset(gid)) {
        return;
    }
    // Cut to whole cells, since the helpers compute the cell index from these floats: (2.7, 1.2)
    // becomes (2, 1).
    const CCPoint pos = CCPointMake(static_cast<float>(static_cast<unsigned int>(tileCoordinate.x)),
                                    static_cast<float>(static_cast<unsigned int>(tileCoordinate.y)));
    unsigned int currentFlags = 0;
    const unsigned int currentGID = tileGIDAt(pos, &currentFlags);
    if (currentGID == gid && currentFlags == flags) {
        return;
    }
    const unsigned int gidAndFlags = gid | flags;

    if (gid == 0) {
        removeTileAt(pos);
    } else if (currentGID == 0) {
        insertTileForGID(gidAndFlags, pos);
    } else {
        const int z = static_cast<int>(pos.x + pos.y * m_uWidth);
        // A cell with its own sprite must be changed through that sprite, which would otherwise go
        // on holding the old tile.
        CCSprite* sprite = dynamic_cast<CCSprite*>(getChildByTag(z));
        if (sprite) {
            const CCRect rect = scaledRect(m_pTileSet->rectForGID(gid), CCDirector::sharedDirector()->getContentScaleFactor());
            // The rectangle comes first, as setupTileSprite reads the resulting size for diagonal
            // tiles.
            sprite->setTextureRect(rect, false, rect.size);
            // flips and rotation always follow the new word, also when it
            // has none
            setupTileSprite(sprite, pos, gidAndFlags);
            m_pTiles[z] = gidAndFlags;
        } else {
            updateTileForGID(gidAndFlags, pos);
        }
    }
}

// Clears the word, the index entry and the quad of one cell. Nothing happens for an empty cell, a
// position outside the layer or a cell without a quad.
void CCTMXLayer::removeTileAt(const CCPoint& tileCoordinate)
{
    if (!isInside(tileCoordinate)) {
        return;
    }
    const unsigned int gid = tileGIDAt(tileCoordinate);
    if (gid == 0) {
        return;
    }
    const unsigned int z = static_cast<unsigned int>(tileCoordinate.x) + static_cast<unsigned int>(tileCoordinate.y) * m_uWidth;
    const unsigned int atlasIndex = atlasIndexForExistantZ(z);
    if (atlasIndex == CC_INVALID_INDEX) {
        return;
    }
    m_pTiles[z] = 0;
    ccCArrayRemoveValueAtIndex(m_pAtlasIndexArray, atlasIndex);

    CCSprite* sprite = dynamic_cast<CCSprite*>(getChildByTag(static_cast<int>(z)));
    if (sprite) {
        // The base method is called directly because the word and index entry are already gone;
        // this class's removeChild would take out a second entry, the one that moved into this
        // place.
        CCSpriteBatchNode::removeChild(sprite, true);
    } else {
        m_pobTextureAtlas->removeQuadAtIndex(atlasIndex);
        if (m_pChildren) {
            CCObject* pObject = nullptr;
            CCARRAY_FOREACH(m_pChildren, pObject) {
                CCSprite* child = dynamic_cast<CCSprite*>(pObject);
                // The quads after the removed one have moved down: a sprite at 5 becomes 4 when
                // quad 4 goes.
                if (child && child->getAtlasIndex() >= atlasIndex) {
                    child->setAtlasIndex(child->getAtlasIndex() - 1);
                }
            }
        }
    }
}

void CCTMXLayer::addChild(CCNode* /*child*/, int /*zOrder*/, int /*tag*/)
{
    // tiles are added with setTileGID
}

// Removing a tile's sprite removes the tile itself, so its word and index entry go as well. Nodes
// that are not sprites or not children of this layer are ignored.
void CCTMXLayer::removeChild(CCNode* node, bool cleanup)
{
    CCSprite* sprite = dynamic_cast<CCSprite*>(node);
    if (!sprite || sprite->getParent() != this) {
        return;
    }
    if (sprite->isLeavingParent()) {
        // its tile went when its removal began
        CCSpriteBatchNode::removeChild(sprite, cleanup);
        return;
    }
    // Read before the base call, while the sprite's index still matches the index array.
    const unsigned int atlasIndex = sprite->getAtlasIndex();
    if (m_pAtlasIndexArray && atlasIndex < m_pAtlasIndexArray->count) {
        const int z = storedZ(m_pAtlasIndexArray, atlasIndex);
        if (m_pTiles && z >= 0 && static_cast<unsigned int>(z) < m_uCells) {
            m_pTiles[z] = 0;
        }
        ccCArrayRemoveValueAtIndex(m_pAtlasIndexArray, atlasIndex);
    }
    CCSpriteBatchNode::removeChild(sprite, cleanup);
}

// The helpers work in pixels and the result is in points, hence the division. An unknown
// orientation puts the tile at the origin.
CCPoint CCTMXLayer::positionAt(const CCPoint& pos)
{
    CCPoint ret = CCPointZero;
    switch (m_uLayerOrientation) {
    case CCTMXOrientationOrtho:
        ret = positionForOrthoAt(pos);
        break;
    case CCTMXOrientationIso:
        ret = positionForIsoAt(pos);
        break;
    case CCTMXOrientationHex:
        ret = positionForHexAt(pos);
        break;
    default:
        break;
    }
    return CCPointMake(ret.x / m_fContentScaleFactor, ret.y / m_fContentScaleFactor);
}

// Rows count from the top while y grows upwards: with 10 rows of 32 pixels, row 0 lies at y = 288
// and row 9 at 0.
CCPoint CCTMXLayer::positionForOrthoAt(const CCPoint& pos)
{
    return CCPointMake(pos.x * m_tMapTileSize.width, (m_tLayerSize.height - pos.y - 1) * m_tMapTileSize.height);
}

// Each step in x goes half a tile right and down, each step in y half a tile left and down. For 10
// by 10 cells of 64 by 32 pixels, (0, 0) lies at (288, 288), (0, 9) at (0, 144) and (9, 9) at
// (288, 0).
CCPoint CCTMXLayer::positionForIsoAt(const CCPoint& pos)
{
    return CCPointMake(m_tMapTileSize.width / 2 * (m_tLayerSize.width + pos.x - pos.y - 1),
                       m_tMapTileSize.height / 2 * ((m_tLayerSize.height * 2 - pos.x - pos.y) - 2));
}

// Columns stand three quarters of a tile apart and odd ones sit half a tile lower. With 10 rows of
// 64 by 32 pixel tiles, cell (1, 0) lies at (48, 272).
CCPoint CCTMXLayer::positionForHexAt(const CCPoint& pos)
{
    float diffY = 0;
    if (static_cast<int>(pos.x) % 2 == 1) {
        diffY = -m_tMapTileSize.height / 2;
    }
    return CCPointMake(pos.x * m_tMapTileSize.width * 3 / 4,
                       (m_tLayerSize.height - pos.y - 1) * m_tMapTileSize.height + diffY);
}

// Turns a layer offset counted in tiles into pixels, which the caller scales to points. Rows go
// down, so y is negated: an orthogonal offset of (2, 3) with 32 pixel tiles gives (64, -96). Other
// orientations, hexagonal included, get no offset.
CCPoint CCTMXLayer::calculateLayerOffset(const CCPoint& pos)
{
    switch (m_uLayerOrientation) {
    case CCTMXOrientationOrtho:
        return CCPointMake(pos.x * m_tMapTileSize.width, -pos.y * m_tMapTileSize.height);
    case CCTMXOrientationIso:
        return CCPointMake((m_tMapTileSize.width / 2) * (pos.x - pos.y), (m_tMapTileSize.height / 2) * (-pos.x - pos.y));
    default:
        return CCPointZero;
    }
}

// Automatic depth rises towards the bottom of the screen, so that lower tiles come out in front.
// In a 10 by 10 layer, isometric depths run from -20 at (0, 0) to -2 at (9, 9), and orthogonal
// ones from -10 in row 0 to -1 in row 9.
int CCTMXLayer::vertexZForPos(const CCPoint& pos)
{
    if (!m_bUseAutomaticVertexZ) {
        return m_nVertexZvalue;
    }
    switch (m_uLayerOrientation) {
    case CCTMXOrientationIso: {
        const unsigned int maxVal = static_cast<unsigned int>(m_tLayerSize.width + m_tLayerSize.height);
        return static_cast<int>(-(static_cast<float>(maxVal) - (pos.x + pos.y)));
    }
    case CCTMXOrientationOrtho:
        return static_cast<int>(-(m_tLayerSize.height - pos.y));
    default:
        return 0;
    }
}

NS_CC_END
