/*
 * Draws a text as a row of quads, one per byte, by turning byte values into cells of a character
 * map image. The create calls lead through the initWithString overloads to the one taking a
 * texture, which sets up the atlas node, stores the first character and calls setString. setString
 * keeps the text, has updateAtlasValues write texture coordinates, corners and colours into the
 * atlas, then sets the content size and the number of quads to draw. The first character must be
 * stored before the text is set, because the cell numbers are counted from it.
 */
#include "label_nodes/CCLabelAtlas.h"

#include <cstring>

#include "CCDirector.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

CCLabelAtlas::CCLabelAtlas()
    : m_uMapStartChar(0)
{
}

CCLabelAtlas::~CCLabelAtlas()
{
}

CCLabelAtlas* CCLabelAtlas::create(const char* string, const char* charMapFile, unsigned int itemWidth,
                                   unsigned int itemHeight, unsigned int startCharMap)
{
    CCLabelAtlas* pRet = new CCLabelAtlas();
    if (pRet->initWithString(string, charMapFile, itemWidth, itemHeight, startCharMap)) {
        pRet->autorelease();
        return pRet;
    }
    // Not yet autoreleased at this point, so a failed label is deleted directly.
    delete pRet;
    return nullptr;
}

bool CCLabelAtlas::initWithString(const char* string, const char* charMapFile, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned int startCharMap)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(charMapFile);
    return initWithString(string, texture, itemWidth, itemHeight, startCharMap);
}

bool CCLabelAtlas::initWithString(const char* string, CCTexture2D* texture, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned int startCharMap)
{
    if (!string) {
        // strlen below needs a real string; a null text counts as an empty one.
        string = "";
    }
    if (!CCAtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<unsigned int>(strlen(string)))) {
        return false;
    }
    // Must come before setString, which computes the cells from it straight away.
    m_uMapStartChar = startCharMap;
    setString(string);
    return true;
}

CCLabelAtlas* CCLabelAtlas::create(const char* string, const char* fntFile)
{
    CCLabelAtlas* ret = new CCLabelAtlas();
    if (ret->initWithString(string, fntFile)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

bool CCLabelAtlas::initWithString(const char* theString, const char* fntFile)
{
    if (!fntFile) {
        return false;
    }
    std::string pathStr = CCFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
    size_t slash = pathStr.find_last_of('/');
    // The folder keeps its slash: "fonts/digits.plist" gives "fonts/", and a path without a slash
    // gives an empty prefix.
    std::string relPathStr = slash == std::string::npos ? std::string() : pathStr.substr(0, slash) + "/";

    CCDictionary* dict = CCDictionary::createWithContentsOfFile(pathStr.c_str());
    if (!dict) {
        return false;
    }
    // every key is needed; a list without one is not a character map
    CCString* textureFilename = dynamic_cast<CCString*>(dict->objectForKey(std::string("textureFilename")));
    // The cast yields null for a missing key as well as for a value that is not a string, so one
    // test below covers both.
    CCString* width = dynamic_cast<CCString*>(dict->objectForKey(std::string("itemWidth")));
    CCString* height = dynamic_cast<CCString*>(dict->objectForKey(std::string("itemHeight")));
    CCString* firstChar = dynamic_cast<CCString*>(dict->objectForKey(std::string("firstChar")));
    if (!textureFilename || !width || !height || !firstChar) {
        return false;
    }

    const float C = CCDirector::sharedDirector()->getContentScaleFactor();
    const int widthPixels = width->intValue();
    const int heightPixels = height->intValue();
    // Also keeps the divisions below from meeting a zero scale.
    if (widthPixels <= 0 || heightPixels <= 0 || C <= 0) {
        return false;
    }
    // The list gives pixels while the node works in points: 64 pixels at a scale of 2 become 32. A
    // fraction is dropped.
    const unsigned int itemWidth = static_cast<unsigned int>(widthPixels / C);
    const unsigned int itemHeight = static_cast<unsigned int>(heightPixels / C);
    const unsigned int startChar = static_cast<unsigned int>(firstChar->intValue());

    std::string texturePathStr = relPathStr + textureFilename->getCString();
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(texturePathStr.c_str());
    return initWithString(theString, texture, itemWidth, itemHeight, startChar);
}

void CCLabelAtlas::updateAtlasValues()
{
    const unsigned int n = static_cast<unsigned int>(m_sString.length());
    if (!m_pTextureAtlas || n == 0) {
        return;
    }
    // a map with no full cell in a row gives no cell at all
    if (m_uItemsPerRow == 0) {
        return;
    }

    const unsigned char* s = reinterpret_cast<const unsigned char*>(m_sString.c_str());
    CCTexture2D* texture = m_pTextureAtlas->getTexture();
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    const float C = CCDirector::sharedDirector()->getContentScaleFactor();
    // Texture coordinates are worked out in pixels, so the cell size in points is scaled back
    // unless the node ignores the content scale.
    const float itemWidthInPixels = m_bIgnoreContentScaleFactor ? m_uItemWidth : m_uItemWidth * C;
    const float itemHeightInPixels = m_bIgnoreContentScaleFactor ? m_uItemHeight : m_uItemHeight * C;

    // Done before the quads are fetched, since growing may move their storage. If it fails, the
    // old quads stay as they are.
    if (n > m_pTextureAtlas->getCapacity() && !m_pTextureAtlas->resizeCapacity(n)) {
        return;
    }
    ccV3F_C4B_T2F_Quad* quads = m_pTextureAtlas->getQuads();
    const ccColor4B c = {m_tDisplayedColor.r, m_tDisplayedColor.g, m_tDisplayedColor.b, m_cDisplayedOpacity};

    for (unsigned int i = 0; i < n; i++) {
        // The cell number is kept to one byte, so it wraps: with first character 48, byte 53 gives
        // cell 5 and byte 47 gives 255.
        const unsigned char a = static_cast<unsigned char>(s[i] - m_uMapStartChar);
        // row counts cells across and col counts lines down: cell 13 in a map of 10 per row gives
        // 3 and 1.
        const float row = static_cast<float>(a % m_uItemsPerRow);
        const float col = static_cast<float>(a / m_uItemsPerRow);

        const float left = row * itemWidthInPixels / textureWide;
        const float right = left + itemWidthInPixels / textureWide;
        const float top = col * itemHeightInPixels / textureHigh;
        const float bottom = top + itemHeightInPixels / textureHigh;

        ccV3F_C4B_T2F_Quad& quad = quads[i];
        // v grows downward in the image while y grows upward in the node, so the top corners take
        // the smaller v.
        quad.tl.texCoords.u = left;
        quad.tl.texCoords.v = top;
        quad.tr.texCoords.u = right;
        quad.tr.texCoords.v = top;
        quad.bl.texCoords.u = left;
        quad.bl.texCoords.v = bottom;
        quad.br.texCoords.u = right;
        quad.br.texCoords.v = bottom;

        // Corners are in points, without the content scale: with a width of 12, the third
        // character starts at x = 24.
        const float x = static_cast<float>(i * m_uItemWidth);
        quad.bl.vertices = vertex3(x, 0, 0);
        quad.br.vertices = vertex3(x + m_uItemWidth, 0, 0);
        quad.tl.vertices = vertex3(x, static_cast<float>(m_uItemHeight), 0);
        quad.tr.vertices = vertex3(x + m_uItemWidth, static_cast<float>(m_uItemHeight), 0);
        quad.tl.colors = c;
        quad.tr.colors = c;
        quad.bl.colors = c;
        quad.br.colors = c;
    }

    m_pTextureAtlas->setDirty(true);
    const unsigned int totalQuads = m_pTextureAtlas->getTotalQuads();
    // The total is raised but not lowered here; for a shorter text, setString sets m_uQuadsToDraw
    // to the new length.
    if (n > totalQuads) {
        m_pTextureAtlas->increaseTotalQuadsWith(n - totalQuads);
    }
}

void CCLabelAtlas::setString(const char* label)
{
    if (!label) {
        label = "";
    }
    // Bytes are counted, not characters, so a two-byte UTF-8 character takes two cells.
    const unsigned int len = static_cast<unsigned int>(strlen(label));
    if (m_pTextureAtlas && len > m_pTextureAtlas->getTotalQuads()) {
        m_pTextureAtlas->resizeCapacity(len);
    }
    // Stored first because updateAtlasValues reads the text from this member.
    m_sString = label;
    updateAtlasValues();

    setContentSize(CCSizeMake(static_cast<float>(len * m_uItemWidth), static_cast<float>(m_uItemHeight)));
    m_uQuadsToDraw = len;
}

const char* CCLabelAtlas::getString()
{
    // The pointer belongs to m_sString and may go stale at the next setString.
    return m_sString.c_str();
}

NS_CC_END
