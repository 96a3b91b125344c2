/*
 * Turns a parsed TMX description into a node tree. Both initialisers reset the content size,
 * obtain a CCTMXMapInfo from a file or an XML string, and pass it to buildWithMapInfo, which
 * shares the map's collections and adds one child per visible layer. For such a layer the tileset
 * is picked from the GIDs its cells use, then the layer is created and its tiles set up; one
 * failure fails the whole map. The lookups afterwards search those children and collections.
 */
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"

#include <algorithm>
#include <cstring>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "tilemap_parallax_nodes/CCTMXLayer.h"

NS_CC_BEGIN

CCTMXTiledMap::CCTMXTiledMap()
    : m_tMapSize(CCSizeZero)
    , m_tTileSize(CCSizeZero)
    , m_nMapOrientation(CCTMXOrientationOrtho)
    , m_pObjectGroups(nullptr)
    , m_pProperties(nullptr)
    , m_pTileProperties(nullptr)
{
}

CCTMXTiledMap::~CCTMXTiledMap()
{
    CC_SAFE_RELEASE(m_pProperties);
    CC_SAFE_RELEASE(m_pObjectGroups);
    CC_SAFE_RELEASE(m_pTileProperties);
}

CCTMXTiledMap* CCTMXTiledMap::create(const char* tmxFile)
{
    CCTMXTiledMap* pRet = new CCTMXTiledMap();
    if (pRet->initWithTMXFile(tmxFile)) {
        pRet->autorelease();
        return pRet;
    }
    // Nothing has been handed out yet, so the failed map is deleted directly instead of
    // autoreleased.
    delete pRet;
    return nullptr;
}

CCTMXTiledMap* CCTMXTiledMap::createWithXML(const char* tmxString, const char* resourcePath)
{
    CCTMXTiledMap* pRet = new CCTMXTiledMap();
    if (pRet->initWithXML(tmxString, resourcePath)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCTMXTiledMap::initWithTMXFile(const char* tmxFile)
{
    if (!tmxFile || !*tmxFile) {
        return false;
    }
    // The size starts at zero because buildWithMapInfo only enlarges it.
    setContentSize(CCSizeZero);
    CCTMXMapInfo* mapInfo = CCTMXMapInfo::formatWithTMXFile(tmxFile);
    return mapInfo && buildWithMapInfo(mapInfo);
}

bool CCTMXTiledMap::initWithXML(const char* tmxString, const char* resourcePath)
{
    setContentSize(CCSizeZero);
    CCTMXMapInfo* mapInfo = CCTMXMapInfo::formatWithXML(tmxString, resourcePath);
    return mapInfo && buildWithMapInfo(mapInfo);
}

void CCTMXTiledMap::setObjectGroups(CCArray* groups)
{
    // Retain before release, so that setting the array already held cannot destroy it in between.
    CC_SAFE_RETAIN(groups);
    CC_SAFE_RELEASE(m_pObjectGroups);
    m_pObjectGroups = groups;
}

void CCTMXTiledMap::setProperties(CCDictionary* properties)
{
    CC_SAFE_RETAIN(properties);
    CC_SAFE_RELEASE(m_pProperties);
    m_pProperties = properties;
}

// Picks a single tileset for the whole layer, or null when the layer has no words, no valid size
// or only empty cells. With first GIDs 1 and 65, a largest GID of 70 picks the second tileset and
// 40 the first. The backward scan relies on tilesets being stored in ascending first-GID order.
CCTMXTilesetInfo* CCTMXTiledMap::tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
{
    CCArray* tilesets = mapInfo->getTilesets();
    const unsigned int cells = layerInfo->cellCount();
    if (!tilesets || !layerInfo->m_pTiles || cells == 0) {
        return nullptr;
    }
    // The last tileset whose first GID some cell reaches: the largest GID of
    // the layer decides, found in one pass over the cells.
    bool anyTile = false;
    unsigned int largestGid = 0;
    for (unsigned int z = 0; z < cells; ++z) {
        const unsigned int word = layerInfo->m_pTiles[z];
        if (word != 0) {
            anyTile = true;
            // The flag bits are masked off first; left in, they would make a flipped tile's GID
            // compare as far too large.
            largestGid = std::max(largestGid, word & kCCFlippedMask);
        }
    }
    if (!anyTile) {
        return nullptr;
    }
    // The index is signed so that an empty array starts at -1 and the loop ends after 0.
    for (int i = static_cast<int>(tilesets->count()) - 1; i >= 0; --i) {
        CCTMXTilesetInfo* tileset = dynamic_cast<CCTMXTilesetInfo*>(tilesets->objectAtIndex(static_cast<unsigned int>(i)));
        if (tileset && largestGid >= tileset->m_uFirstGid) {
            return tileset;
        }
    }
    return nullptr;
}

CCTMXLayer* CCTMXTiledMap::parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo)
{
    CCTMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
    CCTMXLayer* layer = CCTMXLayer::create(tileset, layerInfo, mapInfo);
    if (!layer) {
        return nullptr;
    }
    return layer->setupTiles() ? layer : nullptr;
}

bool CCTMXTiledMap::buildWithMapInfo(CCTMXMapInfo* mapInfo)
{
    m_tMapSize = mapInfo->getMapSize();
    m_tTileSize = mapInfo->getTileSize();
    m_nMapOrientation = mapInfo->getOrientation();
    // The map info came autoreleased from its factory, so whatever must outlive it is retained
    // here.
    setObjectGroups(mapInfo->getObjectGroups());
    setProperties(mapInfo->getProperties());
    CC_SAFE_RETAIN(mapInfo->getTileProperties());
    CC_SAFE_RELEASE(m_pTileProperties);
    m_pTileProperties = mapInfo->getTileProperties();

    int idx = 0;
    CCArray* layers = mapInfo->getLayers();
    if (!layers) {
        return true;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(layers, pObj) {
        CCTMXLayerInfo* layerInfo = dynamic_cast<CCTMXLayerInfo*>(pObj);
        if (!layerInfo || !layerInfo->m_bVisible) {
            continue;
        }
        CCTMXLayer* child = parseLayer(layerInfo, mapInfo);
        if (!child) {
            return false;
        }
        addChild(child, idx, idx);
        const CCSize& childSize = child->getContentSize();
        CCSize currentSize = getContentSize();
        // The map covers its largest layer on each axis separately: 320x160 and 160x320 give
        // 320x320.
        currentSize.width = std::max(currentSize.width, childSize.width);
        currentSize.height = std::max(currentSize.height, childSize.height);
        setContentSize(currentSize);
        idx++;
    }
    return true;
}

CCTMXLayer* CCTMXTiledMap::layerNamed(const char* layerName)
{
    if (!layerName || !m_pChildren) {
        return nullptr;
    }
    CCObject* pObj = nullptr;
    // Hidden layers were not made into children, so their names are not found here; of equal names
    // the first child wins.
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCTMXLayer* layer = dynamic_cast<CCTMXLayer*>(pObj);
        if (layer && strcmp(layer->getLayerName(), layerName) == 0) {
            return layer;
        }
    }
    return nullptr;
}

CCTMXObjectGroup* CCTMXTiledMap::objectGroupNamed(const char* groupName)
{
    if (!groupName || !m_pObjectGroups) {
        return nullptr;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pObjectGroups, pObj) {
        CCTMXObjectGroup* group = dynamic_cast<CCTMXObjectGroup*>(pObj);
        if (group && strcmp(group->getGroupName(), groupName) == 0) {
            return group;
        }
    }
    return nullptr;
}

CCString* CCTMXTiledMap::propertyNamed(const char* propertyName)
{
    if (!propertyName || !m_pProperties) {
        return nullptr;
    }
    return dynamic_cast<CCString*>(m_pProperties->objectForKey(std::string(propertyName)));
}

CCDictionary* CCTMXTiledMap::propertiesForGID(int gid)
{
    if (!m_pTileProperties) {
        return nullptr;
    }
    // Keys are the ints stored by the parser, first GID plus tile id, so a GID must come without
    // its flag bits.
    return dynamic_cast<CCDictionary*>(m_pTileProperties->objectForKey(gid));
}

NS_CC_END
