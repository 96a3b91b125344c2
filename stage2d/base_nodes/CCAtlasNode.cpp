/*
 * Draws a run of quads from one texture atlas in a single call, tinted by the displayed colour and
 * opacity through a shader uniform. Initialisation builds the atlas, derives the blend source, the
 * premultiplied-alpha flag and the tile counts from its texture, and looks up the uniform that
 * drawing fills. Colour is kept twice: the caller's value here and, in the base class, the value
 * that is scaled by opacity while that flag is set. Without an atlas or a shader program nothing
 * is drawn.
 */
#include "base_nodes/CCAtlasNode.h"

#include "CCDirector.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

CCAtlasNode::CCAtlasNode()
    : m_uItemsPerRow(0)
    , m_uItemsPerColumn(0)
    , m_uItemWidth(0)
    , m_uItemHeight(0)
    , m_tColorUnmodified(ccWHITE)
    , m_pTextureAtlas(nullptr)
    , m_bIsOpacityModifyRGB(false)
    , m_eBlendEquation(GL_FUNC_ADD)
    , m_eEffectiveBlendSrc(GL_SRC_ALPHA)
    , m_uQuadsToDraw(0)
    , m_nUniformColor(0)
    , m_bIgnoreContentScaleFactor(false)
{
    m_tBlendFunc.src = CC_BLEND_SRC;
    m_tBlendFunc.dst = CC_BLEND_DST;
}

CCAtlasNode::~CCAtlasNode()
{
    CC_SAFE_RELEASE(m_pTextureAtlas);
}

CCAtlasNode* CCAtlasNode::create(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                                 unsigned int itemsToRender)
{
    CCAtlasNode* node = new CCAtlasNode();
    if (node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool CCAtlasNode::initWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                                   unsigned int itemsToRender)
{
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(tile);
    return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool CCAtlasNode::initWithTexture(CCTexture2D* texture, unsigned int tileWidth, unsigned int tileHeight,
                                  unsigned int itemsToRender)
{
    if (!texture) {
        return false;
    }
    m_uItemWidth = tileWidth;
    m_uItemHeight = tileHeight;
    m_tColorUnmodified = ccWHITE;
    m_bIsOpacityModifyRGB = true;
    m_tBlendFunc.src = CC_BLEND_SRC;
    m_tBlendFunc.dst = CC_BLEND_DST;

    // Built in a local and swapped in only once it has initialised, so a failure here leaves the
    // previous atlas in place. The reference from new becomes this node's own.
    CCTextureAtlas* atlas = new CCTextureAtlas();
    if (!atlas->initWithTexture(texture, itemsToRender)) {
        atlas->release();
        return false;
    }
    CC_SAFE_RELEASE(m_pTextureAtlas);
    m_pTextureAtlas = atlas;

    // This and calculateMaxItems read the texture through m_pTextureAtlas, so both must follow the
    // assignment above.
    updateBlendFunc();
    m_bIsOpacityModifyRGB = texture->hasPremultipliedAlpha();
    calculateMaxItems();
    m_uQuadsToDraw = itemsToRender;

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture_uColor));
    CCGLProgram* program = getShaderProgram();
    m_nUniformColor = program ? glGetUniformLocation(program->getProgram(), "u_color") : -1;
    return true;
}

void CCAtlasNode::calculateMaxItems()
{
    CCTexture2D* texture = m_pTextureAtlas ? m_pTextureAtlas->getTexture() : nullptr;
    if (!texture) {
        return;
    }
    CCSize size = m_bIgnoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // A tile size of 0 would divide by zero.
    m_uItemsPerColumn = m_uItemHeight ? static_cast<unsigned int>(static_cast<int>(size.height / m_uItemHeight)) : 0;
    // A partial tile at the edge is dropped: a width of 100 with tiles 32 wide gives 3 per row.
    m_uItemsPerRow = m_uItemWidth ? static_cast<unsigned int>(static_cast<int>(size.width / m_uItemWidth)) : 0;
}

void CCAtlasNode::updateAtlasValues()
{
}

void CCAtlasNode::draw()
{
    CCGLProgram* program = getShaderProgram();
    if (!program || !m_pTextureAtlas) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();

    // For GL_FUNC_ADD nothing is set, so this relies on that equation being current already; the
    // reset after the quads keeps it so for later draws.
    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(m_eBlendEquation);
    }
    ccGLBlendFunc(m_eEffectiveBlendSrc, m_tBlendFunc.dst);

    GLfloat colors[4] = {m_tDisplayedColor.r / 255.0f, m_tDisplayedColor.g / 255.0f, m_tDisplayedColor.b / 255.0f,
                         m_cDisplayedOpacity / 255.0f};
    program->setUniformLocationWith4fv(m_nUniformColor, colors, 1);

    m_pTextureAtlas->drawNumberOfQuads(m_uQuadsToDraw, 0);

    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(GL_FUNC_ADD);
    }
}

// While opacity scales the colour, the base class holds the scaled value, so the caller's own
// colour is returned from here instead.
const ccColor3B& CCAtlasNode::getColor()
{
    if (m_bIsOpacityModifyRGB) {
        return m_tColorUnmodified;
    }
    return CCNodeRGBA::getColor();
}

void CCAtlasNode::setColor(const ccColor3B& color)
{
    ccColor3B tmp = color;
    m_tColorUnmodified = color;
    if (m_bIsOpacityModifyRGB) {
        // Multiplying before dividing keeps the precision in integers: 200 at opacity 128 gives
        // 25600 / 255, truncated to 100.
        tmp.r = static_cast<GLubyte>(tmp.r * m_cDisplayedOpacity / 255);
        tmp.g = static_cast<GLubyte>(tmp.g * m_cDisplayedOpacity / 255);
        tmp.b = static_cast<GLubyte>(tmp.b * m_cDisplayedOpacity / 255);
    }
    CCNodeRGBA::setColor(tmp);
}

void CCAtlasNode::setOpacity(GLubyte opacity)
{
    // The opacity goes to the base first because setColor scales by the displayed opacity.
    // Starting again from the unmodified colour keeps repeated fades from compounding.
    CCNodeRGBA::setOpacity(opacity);
    if (m_bIsOpacityModifyRGB) {
        setColor(m_tColorUnmodified);
    }
}

void CCAtlasNode::setOpacityModifyRGB(bool bValue)
{
    // Read before the flag changes, since getColor chooses its source by that flag; setColor then
    // stores the same colour under the new rule.
    ccColor3B oldColor = getColor();
    m_bIsOpacityModifyRGB = bValue;
    setColor(oldColor);
}

bool CCAtlasNode::isOpacityModifyRGB()
{
    return m_bIsOpacityModifyRGB;
}

void CCAtlasNode::updateBlendFunc()
{
    CCTexture2D* texture = m_pTextureAtlas ? m_pTextureAtlas->getTexture() : nullptr;
    // The requested factor stays untouched in m_tBlendFunc, so a later texture is mapped from the
    // request and not from an earlier mapping.
    m_eEffectiveBlendSrc = texture ? texture->mapBlendSrc(m_tBlendFunc.src) : m_tBlendFunc.src;
}

void CCAtlasNode::setIgnoreContentScaleFactor(bool bIgnoreContentScaleFactor)
{
    // Read by calculateMaxItems, so a change reaches the tile counts at its next call.
    m_bIgnoreContentScaleFactor = bIgnoreContentScaleFactor;
}

ccBlendFunc CCAtlasNode::getBlendFunc()
{
    return m_tBlendFunc;
}

void CCAtlasNode::setBlendFunc(ccBlendFunc blendFunc)
{
    m_tBlendFunc = blendFunc;
    updateBlendFunc();
}

CCTexture2D* CCAtlasNode::getTexture()
{
    return m_pTextureAtlas ? m_pTextureAtlas->getTexture() : nullptr;
}

void CCAtlasNode::setTexture(CCTexture2D* texture)
{
    if (!m_pTextureAtlas) {
        return;
    }
    m_pTextureAtlas->setTexture(texture);
    updateBlendFunc();
    m_bIsOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

CCTextureAtlas* CCAtlasNode::getTextureAtlas()
{
    return m_pTextureAtlas;
}

void CCAtlasNode::setTextureAtlas(CCTextureAtlas* textureAtlas)
{
    // Retaining before releasing keeps the atlas alive when the one already held is passed in.
    CC_SAFE_RETAIN(textureAtlas);
    CC_SAFE_RELEASE(m_pTextureAtlas);
    m_pTextureAtlas = textureAtlas;
}

unsigned int CCAtlasNode::getQuadsToDraw()
{
    return m_uQuadsToDraw;
}

void CCAtlasNode::setQuadsToDraw(unsigned int quadsToDraw)
{
    m_uQuadsToDraw = quadsToDraw;
}

NS_CC_END
