/*
 * Reads TMX XML into a CCTMXMapInfo through SAX callbacks. startElement sends each known element
 * to its start method; nested elements attach to the most recently added layer, tileset, group or
 * object, so document order decides ownership. m_nParentElement tells startProperty which
 * dictionary receives a property. Layer text is gathered by textHandler between startData and
 * finishData, which decodes it into tile words. A tileset in its own file is parsed in the middle
 * of the map's parse, with the same object as delegate. Once m_bRefused is set, further elements
 * and text are ignored and loading reports failure.
 */
#include "tilemap_parallax_nodes/CCTMXXMLParser.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "support/CCFailedContent.h"
#include "support/CCSaturate.h"
#include "support/base64.h"
#include "support/ccLoaderLimits.h"
#include "support/zip_support/ZipUtils.h"
#include "tilemap_parallax_nodes/CCTMXObjectGroup.h"

NS_CC_BEGIN

namespace {

// atoi without its undefined behaviour on overflow: values clamp.
int toInt(const std::string& text)
{
    errno = 0;
    // Text without a leading number gives 0, and "3000000000" gives 2147483647. strtoll itself
    // stops at the long long limits, so longer digit strings end at the same clamps.
    long long v = strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

int clampToInt(long long v)
{
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

float toFloat(const std::string& text) { return static_cast<float>(atof(text.c_str())); }

std::string intText(int v)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", v);
    return buf;
}

// Names in the document are relative to the map's folder; an absolute name
// would be glued onto that folder, so it is not followed.
bool isRelativePath(const std::string& path)
{
    return !path.empty() && path[0] != '/';
}

// Assembles each word from four bytes, lowest first, whatever the byte order of the machine: 01 02
// 00 00 becomes 513. The caller must supply at least cells x 4 bytes and owns the returned array.
unsigned int* wordsFromBytes(const unsigned char* bytes, unsigned int cells)
{
    unsigned int* words = new unsigned int[cells];
    for (unsigned int i = 0; i < cells; ++i) {
        const unsigned char* p = bytes + static_cast<size_t>(i) * 4;
        words[i] = static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8) |
                   (static_cast<unsigned int>(p[2]) << 16) | (static_cast<unsigned int>(p[3]) << 24);
    }
    return words;
}

// Comma-separated words; null unless there are exactly `cells` of them.
unsigned int* wordsFromCSV(const std::string& text, unsigned int cells)
{
    unsigned int* words = new unsigned int[cells ? cells : 1];
    unsigned int n = 0;
    const char* p = text.c_str();
    while (true) {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        // Requiring a digit rejects signs, which strtoull would accept, and empty fields as in
        // "1,,2". The count test comes before the store, so surplus values cannot run past the
        // array.
        if (*p < '0' || *p > '9' || n >= cells) {
            delete[] words;
            return nullptr;
        }
        char* end = nullptr;
        errno = 0;
        unsigned long long v = strtoull(p, &end, 10);
        if (errno != 0 || v > 0xFFFFFFFFull) {
            delete[] words;
            return nullptr;
        }
        words[n++] = static_cast<unsigned int>(v);
        p = end;
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') {
            ++p;
        }
        // A comma at the very end is allowed: "1,2," still yields two words.
        if (*p == ',') {
            ++p;
        } else if (*p != '\0') {
            delete[] words;
            return nullptr;
        }
    }
    if (n != cells || cells == 0) {
        delete[] words;
        return nullptr;
    }
    return words;
}

// The newest entry, to which the parser attaches nested elements; null when the array is absent,
// empty or ends in another type.
template <typename T>
T* lastOf(CCArray* array)
{
    if (!array || array->count() == 0) {
        return nullptr;
    }
    return dynamic_cast<T*>(array->lastObject());
}

} // namespace

// ---- CCTMXLayerInfo

CCTMXLayerInfo::CCTMXLayerInfo()
    : m_pProperties(new CCDictionary())
    , m_tLayerSize(CCSizeZero)
    , m_pTiles(nullptr)
    , m_bVisible(true)
    , m_cOpacity(255)
    , m_bOwnTiles(true)
    , m_tOffset(CCPointZero)
{
}

CCTMXLayerInfo::~CCTMXLayerInfo()
{
    CC_SAFE_RELEASE(m_pProperties);
    // The words are freed here only while this object owns them; with the flag cleared they belong
    // to another holder.
    if (m_bOwnTiles) {
        delete[] m_pTiles;
    }
    m_pTiles = nullptr;
}

void CCTMXLayerInfo::setProperties(CCDictionary* properties)
{
    CC_SAFE_RETAIN(properties);
    CC_SAFE_RELEASE(m_pProperties);
    m_pProperties = properties;
}

// The number of cells, or 0 for a size that cannot be used, which makes finishData drop the
// layer's data. A 20 by 15 layer gives 300.
unsigned int CCTMXLayerInfo::cellCount() const
{
    const float w = m_tLayerSize.width;
    const float h = m_tLayerSize.height;
    // Written as a negated conjunction so that NaN, for which these comparisons fail, is refused
    // too. The range test also has to precede the integer casts, which are undefined for values
    // out of range.
    if (!(w >= 1 && h >= 1 && w <= kTMXMaxLayerSide && h <= kTMXMaxLayerSide)) {
        return 0;
    }
    if (w != std::floor(w) || h != std::floor(h)) {
        return 0;
    }
    const unsigned long long cells = static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h);
    return cells <= kTMXMaxMapCells ? static_cast<unsigned int>(cells) : 0;
}

// ---- CCTMXTilesetInfo

CCTMXTilesetInfo::CCTMXTilesetInfo()
    : m_uFirstGid(0)
    , m_tTileSize(CCSizeZero)
    , m_uSpacing(0)
    , m_uMargin(0)
    , m_tImageSize(CCSizeZero)
{
}

CCTMXTilesetInfo::~CCTMXTilesetInfo() {}

// Whole tiles across the image. A row of n tiles has only n - 1 gaps, so one spacing is added to
// the image width before dividing: 136 wide with margin 1, tile 32 and spacing 2 gives (136 - 2 +
// 2) / 34 = 4. The zero image size a tileset starts with gives 0.
unsigned int CCTMXTilesetInfo::columns() const
{
    if (!(m_tTileSize.width >= 1) || !std::isfinite(m_tTileSize.width)) {
        return 0;
    }
    const double c = (static_cast<double>(m_tImageSize.width) - 2.0 * m_uMargin + m_uSpacing) /
                     (static_cast<double>(m_tTileSize.width) + m_uSpacing);
    return c >= 1 ? ccSaturateUInt(c) : 0;
}

unsigned int CCTMXTilesetInfo::rows() const
{
    if (!(m_tTileSize.height >= 1) || !std::isfinite(m_tTileSize.height)) {
        return 0;
    }
    const double r = (static_cast<double>(m_tImageSize.height) - 2.0 * m_uMargin + m_uSpacing) /
                     (static_cast<double>(m_tTileSize.height) + m_uSpacing);
    return r >= 1 ? ccSaturateUInt(r) : 0;
}

unsigned int CCTMXTilesetInfo::tileCount() const
{
    // Multiplied in 64 bits because both factors can be as large as an unsigned int; the product
    // is clamped instead of wrapping.
    const unsigned long long n = static_cast<unsigned long long>(columns()) * rows();
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(n);
}

// Finds a tile's rectangle in the image, counting row by row from the first GID. With first GID 1,
// four columns, 32x32 tiles, margin 1 and spacing 2, GID 7 is index 6, column 2 and row 1, so its
// origin is (69, 35). The GID must not be below the first one, as the unsigned subtraction would
// wrap.
CCRect CCTMXTilesetInfo::rectForGID(unsigned int gid)
{
    CCRect rect;
    rect.size = m_tTileSize;
    gid &= kCCFlippedMask;
    gid = gid - m_uFirstGid;
    // A tileset narrower than one tile has no columns; its layers are refused
    // before they get here, this only keeps the division defined.
    unsigned int cols = columns();
    if (cols == 0) {
        cols = 1;
    }
    rect.origin.x = static_cast<float>(m_uMargin) + static_cast<float>(gid % cols) * (m_tTileSize.width + m_uSpacing);
    rect.origin.y = static_cast<float>(m_uMargin) + static_cast<float>(gid / cols) * (m_tTileSize.height + m_uSpacing);
    return rect;
}

// ---- CCTMXMapInfo

CCTMXMapInfo::CCTMXMapInfo()
    : m_nOrientation(CCTMXOrientationOrtho)
    , m_tMapSize(CCSizeZero)
    , m_tTileSize(CCSizeZero)
    , m_pLayers(nullptr)
    , m_pTilesets(nullptr)
    , m_pObjectGroups(nullptr)
    , m_nParentElement(TMXPropertyNone)
    , m_uParentGID(0)
    , m_nLayerAttribs(TMXLayerAttribNone)
    , m_bStoringCharacters(false)
    , m_pProperties(nullptr)
    , m_pTileProperties(nullptr)
    , m_uCurrentFirstGID(0)
    , m_bCSVData(false)
    , m_nExternalDepth(0)
    , m_nExternalLevel(0)
    , m_nExternalSkipLevel(-1)
    , m_uExternalBytes(0)
    , m_dMapCells(0)
    , m_bRefused(false)
{
}

CCTMXMapInfo::~CCTMXMapInfo()
{
    CC_SAFE_RELEASE(m_pTilesets);
    CC_SAFE_RELEASE(m_pLayers);
    CC_SAFE_RELEASE(m_pProperties);
    CC_SAFE_RELEASE(m_pTileProperties);
    CC_SAFE_RELEASE(m_pObjectGroups);
}

CCTMXMapInfo* CCTMXMapInfo::formatWithTMXFile(const char* tmxFile)
{
    CCTMXMapInfo* pRet = new CCTMXMapInfo();
    if (pRet->initWithTMXFile(tmxFile)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCTMXMapInfo* CCTMXMapInfo::formatWithXML(const char* tmxString, const char* resourcePath)
{
    CCTMXMapInfo* pRet = new CCTMXMapInfo();
    if (pRet->initWithXML(tmxString, resourcePath)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// Puts the object into its starting state and may be run again, releasing earlier collections. A
// null argument leaves the stored file name or resource folder as it was. It must run before
// elements are handled, since start methods use the collections without a null test.
void CCTMXMapInfo::internalInit(const char* tmxFileName, const char* resourcePath)
{
    CC_SAFE_RELEASE(m_pTilesets);
    CC_SAFE_RELEASE(m_pLayers);
    CC_SAFE_RELEASE(m_pObjectGroups);
    CC_SAFE_RELEASE(m_pProperties);
    CC_SAFE_RELEASE(m_pTileProperties);
    m_pTilesets = CCArray::create();
    m_pTilesets->retain();
    m_pLayers = CCArray::create();
    m_pLayers->retain();
    m_pObjectGroups = CCArray::createWithCapacity(4);
    m_pObjectGroups->retain();
    m_pProperties = new CCDictionary();
    m_pTileProperties = new CCDictionary();

    if (tmxFileName) {
        m_sTMXFileName = CCFileUtils::sharedFileUtils()->fullPathForFilename(tmxFileName);
    }
    if (resourcePath) {
        m_sResources = resourcePath;
    }
    m_sCurrentString.clear();
    m_bStoringCharacters = false;
    m_nLayerAttribs = TMXLayerAttribNone;
    m_nParentElement = TMXPropertyNone;
    m_uCurrentFirstGID = 0;
    m_bCSVData = false;
    m_nExternalDepth = 0;
    m_nExternalLevel = 0;
    m_nExternalSkipLevel = -1;
    m_uExternalBytes = 0;
    m_dMapCells = 0;
    m_bRefused = false;
}

bool CCTMXMapInfo::initWithTMXFile(const char* tmxFile)
{
    if (!tmxFile) {
        return false;
    }
    internalInit(tmxFile, nullptr);
    return parseXMLFile(m_sTMXFileName.c_str()) && !m_bRefused;
}

bool CCTMXMapInfo::initWithXML(const char* tmxString, const char* resourcePath)
{
    internalInit(nullptr, resourcePath);
    return parseXMLString(tmxString) && !m_bRefused;
}

bool CCTMXMapInfo::parseXMLFile(const char* xmlFilename)
{
    if (!xmlFilename) {
        return false;
    }
    if (!m_pTilesets) {
        internalInit(nullptr, nullptr);  // parsed without a creator
    }
    CCSAXParser parser;
    if (!parser.init("UTF-8")) {
        return false;
    }
    parser.setDelegator(this);
    // A map that did not read or parse is not read again for the run until
    // the file changes (one refused for a tileset it names is, as that may
    // change).
    const std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(xmlFilename);
    CCFailedContent map("tile map", path);
    if (map.failedBefore()) {
        return false;
    }
    if (!parser.parse(path.c_str())) {
        map.failed("does not parse");
        return false;
    }
    if (map.systemFailedSince()) {
        // a layer's data that could not be decoded for want of memory is
        // missing: the map fails for the system, and is read at its next
        // naming
        map.failed(nullptr);
        return false;
    }
    return !m_bRefused;
}

bool CCTMXMapInfo::parseXMLString(const char* xmlString)
{
    if (!xmlString || !*xmlString) {
        return false;
    }
    if (!m_pTilesets) {
        internalInit(nullptr, nullptr);
    }
    CCSAXParser parser;
    if (!parser.init("UTF-8")) {
        return false;
    }
    parser.setDelegator(this);
    return parser.parse(xmlString, static_cast<unsigned int>(strlen(xmlString))) && !m_bRefused;
}

// Reads a tileset file into this same map while the outer parse waits. The path is built from the
// map's folder, and firstGid, which belongs to the referring map element, is parked in
// m_uCurrentFirstGID for startTileset to take. While the depth counter is raised, the callbacks
// filter the file's elements through acceptExternalElement.
void CCTMXMapInfo::parseExternalTileset(const std::string& source, unsigned int firstGid)
{
    CCFileUtils* fileUtils = CCFileUtils::sharedFileUtils();
    const std::string path = fileUtils->fullPathForFilename((baseDirectory() + source).c_str());
    // A map read as its own tileset would add its layers again for every
    // such reference.
    if (!m_sTMXFileName.empty() && path == m_sTMXFileName) {
        m_bRefused = true;
        return;
    }
    unsigned long size = 0;
    unsigned char* data = fileUtils->getFileData(path.c_str(), "rb", &size);
    if (!data) {
        return;  // a missing tileset file leaves the map without that tileset
    }
    // One byte budget covers all tileset files of the map. Comparing with what is left avoids a
    // sum that could overflow, and the subtraction cannot go below zero because the total grows
    // only after this test passes. The second test guards the later cast to unsigned int.
    if (size > kTMXMaxExternalTilesetBytes - m_uExternalBytes || size > 0xFFFFFFFFul) {
        m_bRefused = true;
        delete[] data;
        return;
    }
    m_uExternalBytes += size;

    m_uCurrentFirstGID = firstGid;
    ++m_nExternalDepth;
    m_nExternalLevel = 0;
    m_nExternalSkipLevel = -1;
    CCSAXParser parser;
    if (parser.init("UTF-8")) {
        parser.setDelegator(this);
        parser.parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    }
    --m_nExternalDepth;
    m_nExternalLevel = 0;
    m_nExternalSkipLevel = -1;
    // Cleared in case the file held no tileset to take it; otherwise the next inline tileset would
    // inherit this first GID.
    m_uCurrentFirstGID = 0;
    delete[] data;
}

// Decides whether an element of a tileset file is handled while tracking its depth. In tileset >
// layer > data, the tileset is level 0 and accepted, the layer at level 1 sets the skip level to
// 1, and data at level 2 is left out. The end of the layer, back at level 1, clears the skip
// level, so a following tile element is accepted.
bool CCTMXMapInfo::acceptExternalElement(const std::string& name)
{
    const int level = m_nExternalLevel++;
    if (m_nExternalSkipLevel >= 0) {
        return false;  // inside an element left out
    }
    if (level == 0) {
        // Only a tileset is read from a tileset file.
        if (name != "tileset") {
            m_bRefused = true;
            return false;
        }
        return true;
    }
    // Map contents have no place in a tileset file: a layer or its data here
    // would land in the map. They are left out with everything inside them.
    if (name == "tileset" || name == "map" || name == "layer" || name == "data") {
        m_nExternalSkipLevel = level;
        return false;
    }
    return true;
}

void CCTMXMapInfo::setLayers(CCArray* layers)
{
    CC_SAFE_RETAIN(layers);
    CC_SAFE_RELEASE(m_pLayers);
    m_pLayers = layers;
}

void CCTMXMapInfo::setTilesets(CCArray* tilesets)
{
    CC_SAFE_RETAIN(tilesets);
    CC_SAFE_RELEASE(m_pTilesets);
    m_pTilesets = tilesets;
}

void CCTMXMapInfo::setObjectGroups(CCArray* groups)
{
    CC_SAFE_RETAIN(groups);
    CC_SAFE_RELEASE(m_pObjectGroups);
    m_pObjectGroups = groups;
}

void CCTMXMapInfo::setProperties(CCDictionary* properties)
{
    CC_SAFE_RETAIN(properties);
    CC_SAFE_RELEASE(m_pProperties);
    m_pProperties = properties;
}

void CCTMXMapInfo::setTileProperties(CCDictionary* tileProperties)
{
    CC_SAFE_RETAIN(tileProperties);
    CC_SAFE_RELEASE(m_pTileProperties);
    m_pTileProperties = tileProperties;
}

std::string CCTMXMapInfo::valueForKey(const char* key, const std::map<std::string, std::string>& attributes)
{
    if (!key) {
        return std::string();
    }
    auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
}

// The folder that names in the map are relative to, with its trailing slash: "maps/a/level.tmx"
// gives "maps/a/". Without a folder in the file name the resource path is used, and without that
// the result is empty.
std::string CCTMXMapInfo::baseDirectory() const
{
    const size_t slash = m_sTMXFileName.rfind('/');
    if (slash != std::string::npos) {
        return m_sTMXFileName.substr(0, slash + 1);
    }
    if (m_sResources.empty()) {
        return std::string();
    }
    return m_sResources + "/";
}

void CCTMXMapInfo::startElement(void* /*ctx*/, const char* name, const char** atts)
{
    const std::string elementName = name ? name : "";
    // acceptExternalElement runs for unknown elements as well, because it must count them to stay
    // in step with endElement.
    if (m_bRefused || (m_nExternalDepth > 0 && !acceptExternalElement(elementName))) {
        return;
    }
    TMXAttributes attributes;
    if (atts) {
        for (int i = 0; atts[i] && atts[i + 1]; i += 2) {
            attributes.values.emplace(atts[i], atts[i + 1]);  // the first of a repeated name counts
        }
    }
    static const struct {
        const char* name;
        void (CCTMXMapInfo::*start)(const TMXAttributes&);
    } kElements[] = {
        {"map", &CCTMXMapInfo::startMap},
        {"tileset", &CCTMXMapInfo::startTileset},
        {"tile", &CCTMXMapInfo::startTile},
        {"layer", &CCTMXMapInfo::startLayer},
        {"objectgroup", &CCTMXMapInfo::startObjectGroup},
        {"image", &CCTMXMapInfo::startImage},
        {"data", &CCTMXMapInfo::startData},
        {"object", &CCTMXMapInfo::startObject},
        {"property", &CCTMXMapInfo::startProperty},
        {"polygon", &CCTMXMapInfo::startPolygon},
    };
    for (const auto& element : kElements) {
        if (elementName == element.name) {
            (this->*element.start)(attributes);
            return;
        }
    }
}

// An unknown orientation leaves the current one, orthogonal at first. The sizes stored here feed
// the offsets of object groups and the flipped y of objects, so the map element has to come before
// them.
void CCTMXMapInfo::startMap(const TMXAttributes& value)
{
    const std::string orientation = value("orientation");
    if (orientation == "orthogonal") {
        m_nOrientation = CCTMXOrientationOrtho;
    } else if (orientation == "isometric") {
        m_nOrientation = CCTMXOrientationIso;
    } else if (orientation == "hexagonal") {
        m_nOrientation = CCTMXOrientationHex;
    }
    m_tMapSize = CCSizeMake(toFloat(value("width")), toFloat(value("height")));
    m_tTileSize = CCSizeMake(toFloat(value("tilewidth")), toFloat(value("tileheight")));
    m_nParentElement = TMXPropertyMap;
}

void CCTMXMapInfo::startTileset(const TMXAttributes& value)
{
    const std::string source = value("source");
    if (!source.empty()) {
        // External tileset files may not refer to further ones (a loop
        // would never end).
        if (m_nExternalDepth > 0 || !isRelativePath(source)) {
            return;
        }
        parseExternalTileset(source, static_cast<unsigned int>(toInt(value("firstgid"))));
    } else {
        CCTMXTilesetInfo* tileset = new CCTMXTilesetInfo();
        tileset->m_sName = value("name");
        // A pending first GID comes from the map that named the file and takes precedence; it is
        // used once, so later tilesets read their own.
        if (m_uCurrentFirstGID != 0) {
            tileset->m_uFirstGid = m_uCurrentFirstGID;
            m_uCurrentFirstGID = 0;
        } else {
            tileset->m_uFirstGid = static_cast<unsigned int>(toInt(value("firstgid")));
        }
        tileset->m_uSpacing = static_cast<unsigned int>(toInt(value("spacing")));
        tileset->m_uMargin = static_cast<unsigned int>(toInt(value("margin")));
        tileset->m_tTileSize = CCSizeMake(toFloat(value("tilewidth")), toFloat(value("tileheight")));
        m_pTilesets->addObject(tileset);
        // The array holds its own reference, so the one from new is given up; objects made further
        // down follow the same pattern.
        tileset->release();
    }
}

// Gives the tile an empty dictionary under its GID, first GID plus local id, for startProperty to
// fill. With first GID 65 and id 3 the key is 68.
void CCTMXMapInfo::startTile(const TMXAttributes& value)
{
    CCTMXTilesetInfo* tileset = lastOf<CCTMXTilesetInfo>(m_pTilesets);
    if (!tileset) {
        return;
    }
    m_uParentGID = tileset->m_uFirstGid + static_cast<unsigned int>(toInt(value("id")));
    CCDictionary* dict = new CCDictionary();
    m_pTileProperties->setObject(dict, static_cast<int>(m_uParentGID));
    dict->release();
    m_nParentElement = TMXPropertyTile;
}

void CCTMXMapInfo::startLayer(const TMXAttributes& value)
{
    CCTMXLayerInfo* layer = new CCTMXLayerInfo();
    layer->m_sName = value("name");
    layer->m_tLayerSize = CCSizeMake(toFloat(value("width")), toFloat(value("height")));
    layer->m_bVisible = value("visible") != "0";
    const std::string opacity = value("opacity");
    if (opacity.empty()) {
        layer->m_cOpacity = 255;
    } else {
        layer->m_cOpacity = static_cast<unsigned char>(ccSaturateInt(255.0 * atof(opacity.c_str())) & 0xFF);
    }
    layer->m_tOffset = CCPointMake(toFloat(value("x")), toFloat(value("y")));
    // The cells of all layers count against one limit: many large layers
    // would take memory and time far beyond the file's size.
    const double width = layer->m_tLayerSize.width;
    const double height = layer->m_tLayerSize.height;
    // Sizes that are zero, negative or NaN add nothing, so they cannot lower the running total;
    // cellCount later gives 0 for them.
    if (width > 0 && height > 0) {
        m_dMapCells += width * height;
    }
    if (m_dMapCells > kTMXMaxMapCells) {
        m_bRefused = true;
        layer->release();
        return;
    }
    m_pLayers->addObject(layer);
    layer->release();
    m_nParentElement = TMXPropertyLayer;
}

// The group's x and y are given in tiles and stored in map units: x 2 with tiles 32 wide gives an
// offset of 64, which startObject and startPolygon add to their coordinates.
void CCTMXMapInfo::startObjectGroup(const TMXAttributes& value)
{
    CCTMXObjectGroup* group = new CCTMXObjectGroup();
    group->setGroupName(value("name").c_str());
    group->setPositionOffset(CCPointMake(toFloat(value("x")) * m_tTileSize.width,
                                         toFloat(value("y")) * m_tTileSize.height));
    m_pObjectGroups->addObject(group);
    group->release();
    m_nParentElement = TMXPropertyObjectGroup;
}

void CCTMXMapInfo::startImage(const TMXAttributes& value)
{
    CCTMXTilesetInfo* tileset = lastOf<CCTMXTilesetInfo>(m_pTilesets);
    if (!tileset) {
        return;
    }
    const std::string source = value("source");
    // A name that leaves the map's folder is not followed: the tileset
    // stays without an image and its layers fail to load.
    tileset->m_sSourceImage = isRelativePath(source) ? baseDirectory() + source : std::string();
}

// Sets how the coming text is to be read; textHandler collects it for base64 and csv. gzip and
// zlib apply to base64 alone, and csv has a separate flag because finishData handles it on a path
// of its own.
void CCTMXMapInfo::startData(const TMXAttributes& value)
{
    const std::string encoding = value("encoding");
    const std::string compression = value("compression");
    m_bCSVData = false;
    if (encoding == "base64") {
        m_nLayerAttribs |= TMXLayerAttribBase64;
        m_bStoringCharacters = true;
        if (compression == "gzip") {
            m_nLayerAttribs |= TMXLayerAttribGzip;
        } else if (compression == "zlib") {
            m_nLayerAttribs |= TMXLayerAttribZlib;
        }
    } else if (encoding == "csv") {
        m_bCSVData = true;
        m_bStoringCharacters = true;
    }
}

// Stores an object as a dictionary of texts in the last group. x gets the group's offset; y is
// flipped, as the document measures it down from the top and the node space up from the bottom. In
// a map 320 high, an object at y 64 with height 32 and no offset gets 320 - 64 - 32 = 224, its
// lower edge.
void CCTMXMapInfo::startObject(const TMXAttributes& value)
{
    CCTMXObjectGroup* group = lastOf<CCTMXObjectGroup>(m_pObjectGroups);
    if (!group) {
        return;
    }
    CCDictionary* dict = new CCDictionary();
    static const char* const kTexts[] = {"name", "type", "width", "height", "gid"};
    for (const char* key : kTexts) {
        CCString* text = new CCString(value(key));
        dict->setObject(text, std::string(key));
        text->release();
    }
    const CCPoint& offset = group->getPositionOffset();
    // Summed as long long, as two ints near their limit would overflow int; the result is cut back
    // afterwards.
    const int x = clampToInt(static_cast<long long>(toInt(value("x"))) + ccSaturateInt(offset.x));
    const long long mapHeight = ccSaturateInt(static_cast<double>(m_tMapSize.height) * m_tTileSize.height);
    const int y = clampToInt(mapHeight - (static_cast<long long>(toInt(value("y"))) + ccSaturateInt(offset.y)) -
                             toInt(value("height")));
    CCString* xText = new CCString(intText(x));
    dict->setObject(xText, std::string("x"));
    xText->release();
    CCString* yText = new CCString(intText(y));
    dict->setObject(yText, std::string("y"));
    yText->release();
    group->getObjects()->addObject(dict);
    dict->release();
    m_nParentElement = TMXPropertyObject;
}

// Adds the property to the dictionary of the element being read, as m_nParentElement records it;
// inside an object that is the same dictionary that holds its name, x and y. A property with no
// such parent is dropped.
void CCTMXMapInfo::startProperty(const TMXAttributes& value)
{
    const std::string propertyName = value("name");
    CCString* propertyValue = new CCString(value("value"));
    CCDictionary* target = nullptr;
    switch (m_nParentElement) {
    case TMXPropertyMap:
        target = m_pProperties;
        break;
    case TMXPropertyLayer: {
        CCTMXLayerInfo* layer = lastOf<CCTMXLayerInfo>(m_pLayers);
        target = layer ? layer->getProperties() : nullptr;
        break;
    }
    case TMXPropertyObjectGroup: {
        CCTMXObjectGroup* group = lastOf<CCTMXObjectGroup>(m_pObjectGroups);
        target = group ? group->getProperties() : nullptr;
        break;
    }
    case TMXPropertyObject: {
        CCTMXObjectGroup* group = lastOf<CCTMXObjectGroup>(m_pObjectGroups);
        target = group ? lastOf<CCDictionary>(group->getObjects()) : nullptr;
        break;
    }
    case TMXPropertyTile:
        target = dynamic_cast<CCDictionary*>(m_pTileProperties->objectForKey(static_cast<int>(m_uParentGID)));
        break;
    default:
        break;
    }
    if (target) {
        target->setObject(propertyValue, propertyName);
    }
    propertyValue->release();
}

// Splits "points" at spaces and each piece at its comma, and stores the list in the last object.
// "0,0 32,16" with no group offset gives two points, (0, 0) and (32, 16). Unlike the object's own
// y, these y values are not flipped.
void CCTMXMapInfo::startPolygon(const TMXAttributes& value)
{
    CCTMXObjectGroup* group = lastOf<CCTMXObjectGroup>(m_pObjectGroups);
    CCDictionary* object = group ? lastOf<CCDictionary>(group->getObjects()) : nullptr;
    if (!object) {
        return;
    }
    const CCPoint& offset = group->getPositionOffset();
    CCArray* points = CCArray::create();
    const std::string text = value("points");
    size_t start = 0;
    // The end of the text counts as a last separator: start then becomes size + 1 and the loop
    // stops. Empty text still makes one pass, and it and doubled spaces each add a point with
    // neither x nor y.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece = text.substr(start, end - start);
        CCDictionary* point = new CCDictionary();
        const size_t comma = piece.find(',');
        const std::string first = piece.substr(0, comma);
        // substr with npos takes the whole piece, so "5" has only an x, while ",7" has x 0 and y 7
        // before the offset.
        if (!first.empty() || comma != std::string::npos) {
            CCString* x = new CCString(intText(clampToInt(static_cast<long long>(toInt(first)) + ccSaturateInt(offset.x))));
            point->setObject(x, std::string("x"));
            x->release();
        }
        if (comma != std::string::npos) {
            const size_t comma2 = piece.find(',', comma + 1);
            const std::string second = piece.substr(comma + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma - 1);
            CCString* y = new CCString(intText(clampToInt(static_cast<long long>(toInt(second)) + ccSaturateInt(offset.y))));
            point->setObject(y, std::string("y"));
            y->release();
        }
        points->addObject(point);
        point->release();
        start = end + 1;
    }
    object->setObject(points, std::string("points"));
}

// Turns the collected text into the last layer's tile words: csv is read directly, while base64 is
// decoded, inflated if compressed, and assembled from bytes. A failure leaves the layer's words as
// they were, null after a first data element, and the map builder then finds no tileset for it.
void CCTMXMapInfo::finishData()
{
    CCTMXLayerInfo* layer = lastOf<CCTMXLayerInfo>(m_pLayers);
    const unsigned int cells = layer ? layer->cellCount() : 0;
    m_bStoringCharacters = false;

    if (m_bCSVData) {
        m_bCSVData = false;
        unsigned int* words = (layer && cells) ? wordsFromCSV(m_sCurrentString, cells) : nullptr;
        if (words) {
            // A repeated data element replaces the earlier words, which are freed if the layer
            // owns them.
            if (layer->m_bOwnTiles) {
                delete[] layer->m_pTiles;
            }
            layer->m_pTiles = words;
            layer->m_bOwnTiles = true;
        }
        m_sCurrentString.clear();
        return;
    }

    if (!layer || cells == 0) {
        m_sCurrentString.clear();  // nothing could take the words
        return;
    }
    unsigned char* decoded = nullptr;
    const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(m_sCurrentString.data()),
                                           static_cast<unsigned int>(m_sCurrentString.size()), &decoded);
    if (!decoded) {
        return;
    }
    unsigned char* bytes = decoded;
    unsigned int length = decodedLength > 0 ? static_cast<unsigned int>(decodedLength) : 0;
    if (m_nLayerAttribs & (TMXLayerAttribGzip | TMXLayerAttribZlib)) {
        unsigned char* inflated = nullptr;
        unsigned int inflatedLength = 0;
        // The layer takes cells x 4 bytes: a stream longer than that is not
        // inflated any further.
        ZipUtils::ccInflateMemoryWithHint(decoded, length, &inflated, &inflatedLength, cells * 4, cells * 4);
        delete[] decoded;
        if (!inflated) {
            return;
        }
        bytes = inflated;
        length = inflatedLength;
    }
    // Data too short for the layer is refused rather than read past its end.
    if (length / 4 >= cells) {
        if (layer->m_bOwnTiles) {
            delete[] layer->m_pTiles;
        }
        layer->m_pTiles = wordsFromBytes(bytes, cells);
        layer->m_bOwnTiles = true;
    }
    delete[] bytes;
    m_sCurrentString.clear();
}

// The end of data triggers decoding, and the ends of map, layer, group and object clear
// m_nParentElement so that a property after them does not attach to a closed element.
void CCTMXMapInfo::endElement(void* /*ctx*/, const char* name)
{
    const std::string elementName = name ? name : "";
    if (m_nExternalDepth > 0) {
        // mirrors acceptExternalElement: ends of what it left out change nothing
        const int level = --m_nExternalLevel;
        if (m_nExternalSkipLevel >= 0) {
            if (level == m_nExternalSkipLevel) {
                m_nExternalSkipLevel = -1;
            }
            return;
        }
    }
    if (m_bRefused) {
        return;
    }
    if (elementName == "data") {
        if (m_bCSVData || (m_nLayerAttribs & TMXLayerAttribBase64)) {
            finishData();
        }
    } else if (elementName == "map" || elementName == "layer" || elementName == "objectgroup" ||
               elementName == "object") {
        m_nParentElement = TMXPropertyNone;
    }
}

void CCTMXMapInfo::textHandler(void* /*ctx*/, const char* ch, int len)
{
    // A SAX parser may deliver one text in several pieces without a terminator, so each is
    // appended by its length.
    if (m_bStoringCharacters && !m_bRefused && ch && len > 0) {
        m_sCurrentString.append(ch, static_cast<size_t>(len));
    }
}

NS_CC_END
