/*
 * Implements a textured rectangle that either draws itself or lends its quad to a batch node. The
 * quad m_sQuad holds position, texture coordinates and colour for each corner: setTextureRect
 * works out the first two and updateColor the last. Without a batch node the positions are in the
 * sprite's own space and draw sends the quad out directly. With one, changes mark the sprite
 * dirty, and updateTransform later moves the corners into the batch's space and copies the quad
 * into the shared atlas at m_uAtlasIndex. Sprite children of a batched sprite are entered in and
 * taken out of the atlas along with the node tree.
 */
#include "sprite_nodes/CCSprite.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "platform/CCImage.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

namespace {

float contentScaleFactor()
{
    return CCDirector::sharedDirector()->getContentScaleFactor();
}

// Sprite rectangles are in points, while texture sizes are in pixels. At a scale factor of 2, a
// rect at (10, 20) of 30 x 40 becomes one at (20, 40) of 60 x 80.
CCRect rectInPixels(const CCRect& r)
{
    const float s = contentScaleFactor();
    return CCRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

// The 2 x 2 white texture, made once and then found in the texture cache.
CCTexture2D* whiteTexture()
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    // Every sprite made without a texture comes here: the key names no
    // file, so it is tried as it stands before the search paths are walked.
    // Made once: the key is too long to be kept without an allocation.
    static const std::string kKey(CC_2x2_WHITE_IMAGE_KEY);
    CCTexture2D* texture = cache->textureForStoredKey(kKey);
    if (!texture) {
        texture = cache->textureForKey(CC_2x2_WHITE_IMAGE_KEY);
    }
    if (texture) {
        return texture;
    }
    // Four pixels of four bytes each. With every byte at 255 the texture is opaque white, so a
    // sprite without an image shows its plain colour.
    unsigned char pixels[16];
    memset(pixels, 0xff, sizeof(pixels));
    CCImage* image = new CCImage();
    CCTexture2D* made = nullptr;
    if (image->initWithImageData(pixels, sizeof(pixels), CCImage::kFmtRawData, 2, 2, 8)) {
        made = cache->addUIImage(image, CC_2x2_WHITE_IMAGE_KEY);
    }
    // The image is needed only while the texture is made. If its pixels are refused, the result is
    // null and setTexture leaves the sprite without a texture.
    image->release();
    return made;
}

}  // namespace

// ---------------------------------------------------------------- creation

CCSprite* CCSprite::create()
{
    CCSprite* pSprite = new CCSprite();
    return autoreleasedOrNull(pSprite, pSprite->init());
}

CCSprite* CCSprite::create(const char* pszFileName)
{
    CCSprite* pSprite = new CCSprite();
    return autoreleasedOrNull(pSprite, pSprite->initWithFile(pszFileName));
}

CCSprite* CCSprite::create(const char* pszFileName, const CCRect& rect)
{
    CCSprite* pSprite = new CCSprite();
    return autoreleasedOrNull(pSprite, pSprite->initWithFile(pszFileName, rect));
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* pTexture)
{
    CCSprite* pSprite = new CCSprite();
    return autoreleasedOrNull(pSprite, pSprite->initWithTexture(pTexture));
}

CCSprite* CCSprite::createWithTexture(CCTexture2D* pTexture, const CCRect& rect)
{
    CCSprite* pSprite = new CCSprite();
    return autoreleasedOrNull(pSprite, pSprite->initWithTexture(pTexture, rect));
}

CCSprite* CCSprite::createWithSpriteFrame(CCSpriteFrame* pSpriteFrame)
{
    if (!pSpriteFrame) {
        return nullptr;
    }
    CCSprite* pSprite = new CCSprite();
    return autoreleasedOrNull(pSprite, pSprite->initWithSpriteFrame(pSpriteFrame));
}

CCSprite* CCSprite::createWithSpriteFrameName(const char* pszSpriteFrameName)
{
    if (!pszSpriteFrameName) {
        return nullptr;
    }
    // A name for which the cache has no frame gives null, which createWithSpriteFrame turns into a
    // null sprite.
    return createWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(pszSpriteFrameName));
}

CCSprite::CCSprite()
    : m_pobTextureAtlas(nullptr)
    , m_uAtlasIndex(CCSpriteIndexNotInitialized)
    , m_bDirty(false)
    , m_bRecursiveDirty(false)
    , m_bHasChildren(false)
    , m_bShouldBeHidden(false)
    , m_pobBatchNode(nullptr)
    , m_obOffsetPosition(CCPointZero)
    , m_obRect(CCRectZero)
    , m_transformToBatch(CCAffineTransformIdentity)
    , m_pobTexture(nullptr)
    , m_eBlendEquation(GL_FUNC_ADD)
    , m_eBlendSrc(CC_BLEND_SRC)
    , m_bRectRotated(false)
    , m_obUnflippedOffsetPositionFromCenter(CCPointZero)
    , m_bOpacityModifyRGB(true)
    , m_bFlipX(false)
    , m_bFlipY(false)
{
    m_sBlendFunc.src = CC_BLEND_SRC;
    m_sBlendFunc.dst = CC_BLEND_DST;
    memset(&m_sQuad, 0, sizeof(m_sQuad));
}

CCSprite::~CCSprite()
{
    // The batch node is stored as a plain pointer without a reference, so it is not released here.
    CC_SAFE_RELEASE(m_pobTexture);
}

bool CCSprite::init()
{
    // The null texture is replaced by the shared white one, and the empty rect gives a quad
    // without area until a texture rect is set.
    return initWithTexture(nullptr, CCRectZero);
}

bool CCSprite::initWithTexture(CCTexture2D* pTexture)
{
    // There is no white fallback on this path, because the rect is taken from the texture itself.
    if (!pTexture) {
        return false;
    }
    CCRect rect = CCRectZero;
    rect.size = pTexture->getContentSize();
    return initWithTexture(pTexture, rect);
}

bool CCSprite::initWithTexture(CCTexture2D* pTexture, const CCRect& rect)
{
    return initWithTexture(pTexture, rect, false);
}

// The other init methods end up here. The order of the steps counts: the batch node is cleared
// first, then the texture is set, and then the rect that is measured against it.
bool CCSprite::initWithTexture(CCTexture2D* pTexture, const CCRect& rect, bool rotated)
{
    if (!CCNodeRGBA::init()) {
        return false;
    }
    // Cleared early because setTexture does nothing while a batch node is set, and setTextureRect
    // would leave the corner positions to the batch.
    m_pobBatchNode = nullptr;
    m_bRecursiveDirty = false;
    setDirty(false);

    m_bOpacityModifyRGB = true;
    m_sBlendFunc.src = CC_BLEND_SRC;
    m_sBlendFunc.dst = CC_BLEND_DST;
    m_bFlipX = m_bFlipY = false;

    setAnchorPoint(ccp(0.5f, 0.5f));
    m_obOffsetPosition = CCPointZero;
    m_bHasChildren = false;

    memset(&m_sQuad, 0, sizeof(m_sQuad));
    // White leaves the texture's colours as they are. Setting the texture below may run
    // updateColor, which replaces these with the displayed colour and opacity.
    const ccColor4B white = {255, 255, 255, 255};
    m_sQuad.bl.colors = white;
    m_sQuad.br.colors = white;
    m_sQuad.tl.colors = white;
    m_sQuad.tr.colors = white;

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));

    // The texture has to come before the rect, since setTextureCoords divides by its size in
    // pixels.
    setTexture(pTexture);
    setTextureRect(rect, rotated, rect.size);

    // no batch node yet: the sprite draws itself
    setBatchNode(nullptr);
    return true;
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* pSpriteFrame)
{
    if (!pSpriteFrame) {
        return false;
    }
    if (!initWithTexture(pSpriteFrame->getTexture(), pSpriteFrame->getRect())) {
        return false;
    }
    // The init above took the rect as neither trimmed nor rotated. This call adds the frame's
    // offset, rotation and original size.
    setDisplayFrame(pSpriteFrame);
    return true;
}

bool CCSprite::initWithSpriteFrameName(const char* pszSpriteFrameName)
{
    if (!pszSpriteFrameName) {
        return false;
    }
    return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(pszSpriteFrameName));
}

bool CCSprite::initWithFile(const char* pszFilename)
{
    if (!pszFilename) {
        return false;
    }
    CCTexture2D* pTexture = CCTextureCache::sharedTextureCache()->addImage(pszFilename);
    if (!pTexture) {
        return false;
    }
    CCRect rect = CCRectZero;
    rect.size = pTexture->getContentSize();
    return initWithTexture(pTexture, rect);
}

bool CCSprite::initWithFile(const char* pszFilename, const CCRect& rect)
{
    if (!pszFilename) {
        return false;
    }
    CCTexture2D* pTexture = CCTextureCache::sharedTextureCache()->addImage(pszFilename);
    if (!pTexture) {
        return false;
    }
    return initWithTexture(pTexture, rect);
}

// ----------------------------------------------------------- texture, blend

void CCSprite::setTexture(CCTexture2D* texture)
{
    // A batched sprite is drawn with the atlas's texture, so its own cannot be changed while it is
    // in the batch.
    if (m_pobBatchNode) {
        return;
    }
    if (!texture) {
        texture = whiteTexture();
    }
    if (m_pobTexture != texture) {
        // Retained before the old texture is released, in case that release would drop the last
        // other reference to the new one.
        CC_SAFE_RETAIN(texture);
        CC_SAFE_RELEASE(m_pobTexture);
        m_pobTexture = texture;
        // The new texture may differ from the old one in premultiplied alpha, which decides both
        // the source factor and the corner colours.
        updateBlendFunc();
    }
}

CCTexture2D* CCSprite::getTexture()
{
    return m_pobTexture;
}

void CCSprite::setBlendFunc(ccBlendFunc blendFunc)
{
    m_sBlendFunc = blendFunc;
    updateBlendFunc();
}

ccBlendFunc CCSprite::getBlendFunc()
{
    return m_sBlendFunc;
}

// Fits blending to the current texture. m_sBlendFunc keeps the factors as they were asked for,
// while m_eBlendSrc holds the source factor mapped for this texture. A later texture is therefore
// mapped from the request and not from an earlier result.
void CCSprite::updateBlendFunc()
{
    if (m_pobTexture) {
        // With premultiplied alpha the corner colours have to be multiplied by the opacity too, or
        // a fading sprite would keep its full brightness.
        setOpacityModifyRGB(m_pobTexture->hasPremultipliedAlpha());
        m_eBlendSrc = m_pobTexture->mapBlendSrc(m_sBlendFunc.src);
    } else {
        setOpacityModifyRGB(false);
        m_eBlendSrc = m_sBlendFunc.src;
    }
}

// ------------------------------------------------------------- batch node

CCSpriteBatchNode* CCSprite::getBatchNode()
{
    return m_pobBatchNode;
}

void CCSprite::setBatchNode(CCSpriteBatchNode* pobSpriteBatchNode)
{
    m_pobBatchNode = pobSpriteBatchNode;

    if (!m_pobBatchNode) {
        m_uAtlasIndex = CCSpriteIndexNotInitialized;
        setTextureAtlas(nullptr);
        m_bRecursiveDirty = false;
        setDirty(false);
        // While batched, updateTransform wrote the corners in the batch's space. A sprite that
        // draws itself needs them in its own space again.
        setQuadVerticesFromRect();
    } else {
        // A starting value only; the next updateTransform of a visible dirty sprite computes the
        // real one.
        m_transformToBatch = CCAffineTransformIdentity;
        setTextureAtlas(m_pobBatchNode->getTextureAtlas());
    }
}

void CCSprite::setQuadVerticesFromRect()
{
    // updateTransform starts from the same four numbers but runs them through the transform to the
    // batch.
    const float x1 = m_obOffsetPosition.x;
    const float y1 = m_obOffsetPosition.y;
    const float x2 = x1 + m_obRect.size.width;
    const float y2 = y1 + m_obRect.size.height;
    m_sQuad.bl.vertices = vertex3(x1, y1, 0);
    m_sQuad.br.vertices = vertex3(x2, y1, 0);
    m_sQuad.tl.vertices = vertex3(x1, y2, 0);
    m_sQuad.tr.vertices = vertex3(x2, y2, 0);
}

// ----------------------------------------------------------- texture rect

void CCSprite::setTextureRect(const CCRect& rect)
{
    setTextureRect(rect, false, rect.size);
}

// The rect is the part of the image kept in the texture, and untrimmedSize is the whole image
// before its border was cut. The content size follows the latter, so the anchor point stays put
// when frames of one animation are trimmed differently.
void CCSprite::setTextureRect(const CCRect& rect, bool rotated, const CCSize& untrimmedSize)
{
    // Set first because setTextureCoords reads it.
    m_bRectRotated = rotated;

    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    // In a mirrored image the trimmed part lies on the other side of the centre, so the offset
    // changes its sign with the flip. The stored value stays unflipped, and repeated calls do not
    // add up.
    CCPoint relativeOffset = m_obUnflippedOffsetPositionFromCenter;
    if (m_bFlipX) {
        relativeOffset.x = -relativeOffset.x;
    }
    if (m_bFlipY) {
        relativeOffset.y = -relativeOffset.y;
    }

    // Turns a distance between centres into the lower-left corner of the trimmed part. For a 100 x
    // 80 image trimmed to 60 x 40 with offset (5, -10), this gives x = 5 + 20 = 25 and y = -10 +
    // 20 = 10. Flipped in x, it is -5 + 20 = 15.
    m_obOffsetPosition.x = relativeOffset.x + (m_obContentSize.width - m_obRect.size.width) / 2;
    m_obOffsetPosition.y = relativeOffset.y + (m_obContentSize.height - m_obRect.size.height) / 2;

    if (m_pobBatchNode) {
        // the batch recomputes the quad in its own space before drawing
        setDirty(true);
    } else {
        setQuadVerticesFromRect();
    }
}

void CCSprite::setVertexRect(const CCRect& rect)
{
    m_obRect = rect;
}

void CCSprite::setTextureCoords(CCRect rect)
{
    // The parameter is a copy, so scaling it to pixels does not touch the caller's rect.
    rect = rectInPixels(rect);

    // While batched, the atlas's texture is the one drawn from, so the coordinates must be
    // fractions of its size.
    CCTexture2D* tex = m_pobBatchNode ? m_pobTextureAtlas->getTexture() : m_pobTexture;
    if (!tex) {
        // Without a texture there is no size to divide by, and the coordinates keep their last
        // values.
        return;
    }

    const float atlasWidth = static_cast<float>(tex->getPixelsWide());
    const float atlasHeight = static_cast<float>(tex->getPixelsHigh());

    float left, right, top, bottom;

    if (m_bRectRotated) {
        // The rect's width and height are those of the upright image, but it lies on its side in
        // the texture, so the height runs along x and the width along y. A 60 x 40 rect at pixel
        // (10, 20) in a 200 x 100 texture gives left 0.05, right 0.25, top 0.2 and bottom 0.8.
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.height) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.width) / atlasHeight;

        // Walking along the quad's width moves through the texture vertically here, so a
        // horizontal flip swaps top and bottom, and a vertical one swaps left and right.
        if (m_bFlipX) {
            std::swap(top, bottom);
        }
        if (m_bFlipY) {
            std::swap(left, right);
        }

        m_sQuad.bl.texCoords = tex2(left, top);
        m_sQuad.br.texCoords = tex2(left, bottom);
        m_sQuad.tl.texCoords = tex2(right, top);
        m_sQuad.tr.texCoords = tex2(right, bottom);
    } else {
        // The same 60 x 40 rect at pixel (10, 20) in a 200 x 100 texture, stored upright, gives
        // left 0.05, right 0.35, top 0.2 and bottom 0.6.
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.width) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.height) / atlasHeight;

        if (m_bFlipX) {
            std::swap(left, right);
        }
        if (m_bFlipY) {
            std::swap(top, bottom);
        }

        // The bottom value, the larger one without a flip, goes to the lower corners, because
        // texture rows are counted from the top of the image.
        m_sQuad.bl.texCoords = tex2(left, bottom);
        m_sQuad.br.texCoords = tex2(right, bottom);
        m_sQuad.tl.texCoords = tex2(left, top);
        m_sQuad.tr.texCoords = tex2(right, top);
    }
}

// ------------------------------------------------------------------ flips

void CCSprite::setFlipX(bool bFlipX)
{
    if (m_bFlipX != bFlipX) {
        m_bFlipX = bFlipX;
        // The rect and size go in unchanged. The call is made for its side effects: it swaps the
        // texture coordinates and mirrors the trim offset.
        setTextureRect(m_obRect, m_bRectRotated, m_obContentSize);
    }
}

void CCSprite::setFlipY(bool bFlipY)
{
    if (m_bFlipY != bFlipY) {
        m_bFlipY = bFlipY;
        setTextureRect(m_obRect, m_bRectRotated, m_obContentSize);
    }
}

// ----------------------------------------------------------------- frames

void CCSprite::setDisplayFrame(CCSpriteFrame* pNewFrame)
{
    if (!pNewFrame) {
        // A null frame leaves the white texture, or the present one while batched, with an empty
        // rect, so nothing of the sprite is seen.
        setTexture(nullptr);
        setTextureRect(CCRectZero);
        return;
    }

    // Stored before setTextureRect, which works out the corner position from it.
    m_obUnflippedOffsetPositionFromCenter = pNewFrame->getOffset();

    CCTexture2D* pNewTexture = pNewFrame->getTexture();
    if (pNewTexture != m_pobTexture) {
        setTexture(pNewTexture);
    }

    m_bRectRotated = pNewFrame->isRotated();
    setTextureRect(pNewFrame->getRect(), m_bRectRotated, pNewFrame->getOriginalSize());
}

bool CCSprite::isFrameDisplayed(CCSpriteFrame* pFrame)
{
    if (!pFrame) {
        return false;
    }
    CCTexture2D* frameTexture = pFrame->getTexture();
    // Textures are compared by GL name, so two objects for the same GL texture count as equal. A
    // missing texture counts as name 0.
    const GLuint frameName = frameTexture ? frameTexture->getName() : 0;
    const GLuint ownName = m_pobTexture ? m_pobTexture->getName() : 0;
    return pFrame->getRect().equals(m_obRect) && frameName == ownName &&
           pFrame->getOffset().equals(m_obUnflippedOffsetPositionFromCenter);
}

CCSpriteFrame* CCSprite::displayFrame()
{
    const float s = contentScaleFactor();
    // The unflipped offset is handed on, so a flipped sprite yields a frame that describes the
    // image as it is without the flip.
    const CCPoint offset(m_obUnflippedOffsetPositionFromCenter.x * s, m_obUnflippedOffsetPositionFromCenter.y * s);
    const CCSize size(m_obContentSize.width * s, m_obContentSize.height * s);
    return CCSpriteFrame::createWithTexture(m_pobTexture, rectInPixels(m_obRect), m_bRectRotated, offset, size);
}

void CCSprite::setDisplayFrameWithAnimationName(const char* animationName, int frameIndex)
{
    // The name and index may come from a script: an unknown animation or an
    // index out of range changes nothing.
    CCAnimation* animation = CCAnimationCache::sharedAnimationCache()->animationByName(animationName);
    CCArray* frames = animation ? animation->getFrames() : nullptr;
    // The negative test has to come before the cast: -1 as an unsigned number would be huge.
    if (!frames || frameIndex < 0 || static_cast<unsigned int>(frameIndex) >= frames->count()) {
        return;
    }
    CCObject* entry = frames->objectAtIndex(static_cast<unsigned int>(frameIndex));
    // setFrames takes any array, so an entry that is not an animation frame is passed over.
    if (CCAnimationFrame* frame = dynamic_cast<CCAnimationFrame*>(entry)) {
        setDisplayFrame(frame->getSpriteFrame());
    }
}

// ------------------------------------------------------------------ dirty

bool CCSprite::isDirty()
{
    return m_bDirty;
}

void CCSprite::setDirty(bool bDirty)
{
    m_bDirty = bDirty;
}

void CCSprite::setDirtyRecursively(bool bValue)
{
    m_bRecursiveDirty = bValue;
    setDirty(bValue);
    if (m_pChildren) {
        CCObject* pObject = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObject) {
            // Children that are not sprites are skipped, and the walk does not go on below them.
            CCSprite* pChild = dynamic_cast<CCSprite*>(pObject);
            if (pChild) {
                pChild->setDirtyRecursively(true);
            }
        }
    }
}

// Marks this sprite and its sprite ancestors up to the batch node. sortAllChildren returns at once
// on an unmarked sprite, so an unmarked ancestor would keep the sort from reaching the changed
// list.
void CCSprite::setReorderChildDirtyRecursively()
{
    // Stops at a marked sprite, whose ancestors were marked with it. This also keeps the recursion
    // in the loop from walking the same ancestors again and again.
    if (m_bReorderChildDirty) {
        return;
    }
    m_bReorderChildDirty = true;
    CCNode* pNode = m_pParent;
    while (pNode && pNode != m_pobBatchNode) {
        CCSprite* pSprite = dynamic_cast<CCSprite*>(pNode);
        if (!pSprite) {
            break;
        }
        pSprite->setReorderChildDirtyRecursively();
        pNode = pNode->getParent();
    }
}

// -------------------------------------------------------------- placement

void CCSprite::setVertexZ(float fVertexZ)
{
    // The depth is not part of the 2D transform; updateTransform writes it into each corner of a
    // batched quad.
    CCNodeRGBA::setVertexZ(fVertexZ);
    setDirtyAfterPlacementChange();
}

void CCSprite::setScaleX(float fScaleX)
{
    // The base class stores the value before the change is reported, because updateTransform reads
    // the node's state later. The other placement setters keep to the same order.
    CCNodeRGBA::setScaleX(fScaleX);
    setDirtyAfterPlacementChange();
}

void CCSprite::setScaleY(float fScaleY)
{
    CCNodeRGBA::setScaleY(fScaleY);
    setDirtyAfterPlacementChange();
}

void CCSprite::setScale(float fScale)
{
    CCNodeRGBA::setScale(fScale);
    setDirtyAfterPlacementChange();
}

void CCSprite::setSkewX(float sx)
{
    CCNodeRGBA::setSkewX(sx);
    setDirtyAfterPlacementChange();
}

void CCSprite::setSkewY(float sy)
{
    CCNodeRGBA::setSkewY(sy);
    setDirtyAfterPlacementChange();
}

void CCSprite::setAnchorPoint(const CCPoint& anchor)
{
    CCNodeRGBA::setAnchorPoint(anchor);
    setDirtyAfterPlacementChange();
}

void CCSprite::setVisible(bool bVisible)
{
    // Visibility counts as placement because a batched sprite is hidden by giving it an empty
    // quad, which happens in updateTransform.
    CCNodeRGBA::setVisible(bVisible);
    setDirtyAfterPlacementChange();
}

void CCSprite::setRotation(float fRotation)
{
    CCNodeRGBA::setRotation(fRotation);
    setDirtyAfterPlacementChange();
}

void CCSprite::setRotationX(float fRotationX)
{
    CCNodeRGBA::setRotationX(fRotationX);
    setDirtyAfterPlacementChange();
}

void CCSprite::setRotationY(float fRotationY)
{
    CCNodeRGBA::setRotationY(fRotationY);
    setDirtyAfterPlacementChange();
}

void CCSprite::ignoreAnchorPointForPosition(bool value)
{
    CCNodeRGBA::ignoreAnchorPointForPosition(value);
}

// --------------------------------------------------------------- children

void CCSprite::addChild(CCNode* pChild)
{
    CCNodeRGBA::addChild(pChild);
}

void CCSprite::addChild(CCNode* pChild, int zOrder)
{
    CCNodeRGBA::addChild(pChild, zOrder);
}

void CCSprite::addChild(CCNode* pChild, int zOrder, int tag)
{
    // A child is refused before the atlas is touched, so a refused one leaves no quad behind.
    if (!canAdopt(pChild)) {
        return;
    }
    CCObjectHold hold(this); // the child's enter handler may let this go
    if (m_pobBatchNode) {
        // the children of a batched sprite are sprites on the batch's texture
        CCSprite* pChildSprite = dynamic_cast<CCSprite*>(pChild);
        if (pChildSprite) {
            // room among the children first: once its quads are in, the
            // node's addChild has nothing to refuse
            if (!m_pChildren) {
                m_pChildren = newChildList(4);
            }
            ccArrayEnsureExtraCapacity(m_pChildren->storage, 1);
            m_pobBatchNode->appendChild(pChildSprite);
        }
        if (!m_bReorderChildDirty) {
            // The new child has to be sorted in by z-order, and the sort only gets here if the
            // ancestors are marked as well.
            setReorderChildDirtyRecursively();
        }
    }
    CCNodeRGBA::addChild(pChild, zOrder, tag);
    m_bHasChildren = true;
}

void CCSprite::reorderChild(CCNode* pChild, int zOrder)
{
    if (!pChild || zOrder == pChild->getZOrder()) {
        return;
    }
    if (m_pobBatchNode && !m_bReorderChildDirty) {
        setReorderChildDirtyRecursively();
        // The atlas keeps its quads in drawing order, so the batch node has to be told that the
        // order is changing.
        m_pobBatchNode->reorderBatch(true);
    }
    CCNodeRGBA::reorderChild(pChild, zOrder);
}

void CCSprite::removeChild(CCNode* pChild, bool bCleanup)
{
    // a child leaving left the atlas when its removal began
    if (m_pobBatchNode && pChild && !pChild->isLeavingParent() && m_pChildren && m_pChildren->containsObject(pChild)) {
        CCSprite* pChildSprite = dynamic_cast<CCSprite*>(pChild);
        if (pChildSprite) {
            // The quad leaves the atlas while the child is still in the list. Only this sprite's
            // own children come this far, so a foreign sprite keeps its place.
            m_pobBatchNode->removeSpriteFromAtlas(pChildSprite);
        }
    }
    CCNodeRGBA::removeChild(pChild, bCleanup);
}

void CCSprite::removeAllChildrenWithCleanup(bool bCleanup)
{
    CCObjectHold hold(this); // the children's handlers may let this go
    if (m_pobBatchNode && m_pChildren) {
        CCObject* pObject = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObject) {
            CCSprite* pChild = dynamic_cast<CCSprite*>(pObject);
            if (pChild && !pChild->isLeavingParent()) {
                // The quads go first, in a pass of their own, since the base class empties the
                // child list afterwards.
                m_pobBatchNode->removeSpriteFromAtlas(pChild);
            }
        }
    }
    CCNodeRGBA::removeAllChildrenWithCleanup(bCleanup);
    m_bHasChildren = false;
}

void CCSprite::sortAllChildren()
{
    if (!m_bReorderChildDirty) {
        return;
    }
    // the node's sort: by z-order, ties by order of arrival
    CCNodeRGBA::sortAllChildren();

    if (m_pobBatchNode && m_pChildren) {
        CCObject* pObject = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObject) {
            // In a batch the whole subtree shares one drawing order, so the sort goes on
            // downwards. Sprites without the mark return at once.
            static_cast<CCNode*>(pObject)->sortAllChildren();
        }
    }
    m_bReorderChildDirty = false;
}

// ---------------------------------------------------------------- drawing

void CCSprite::updateTransform()
{
    // The batch calls this for every sprite each frame: the flags are read
    // and written directly, and the children's pass is skipped when there
    // are none.
    if (m_bDirty) {
        CCSprite* pParentSprite = nullptr;
        // A sprite directly under the batch node has no parent sprite. Any other parent is taken
        // to be a sprite, which the unchecked cast below relies on.
        if (m_pParent && m_pParent != m_pobBatchNode) {
            pParentSprite = static_cast<CCSprite*>(m_pParent);
        }

        if (!m_bVisible || (pParentSprite && pParentSprite->m_bShouldBeHidden)) {
            // Four equal corners cover no area, so the quad keeps its slot in the atlas but draws
            // nothing. m_bShouldBeHidden passes the hiding on to children, which test it in their
            // own update.
            m_sQuad.br.vertices = m_sQuad.tl.vertices = m_sQuad.tr.vertices = m_sQuad.bl.vertices = vertex3(0, 0, 0);
            m_bShouldBeHidden = true;
        } else {
            m_bShouldBeHidden = false;

            if (!pParentSprite) {
                m_transformToBatch = nodeToParentTransform();
            } else {
                // The parent's matrix has to be current at this point. It is, because a sprite
                // finishes its own update before it passes the call on to its children.
                m_transformToBatch = CCAffineTransformConcat(nodeToParentTransform(), pParentSprite->m_transformToBatch);
            }

            const CCAffineTransform& t = m_transformToBatch;
            const float x1 = m_obOffsetPosition.x;
            const float y1 = m_obOffsetPosition.y;
            const float x2 = x1 + m_obRect.size.width;
            const float y2 = y1 + m_obRect.size.height;
            const float z = m_fVertexZ;

            // Each corner is multiplied by the matrix here, as the batch draws all quads without a
            // transform per sprite. With scale 2 and translation (100, 50), the corner (10, 20)
            // lands at (2 * 10 + 100, 2 * 20 + 50) = (120, 90).
            m_sQuad.bl.vertices = vertex3(t.a * x1 + t.c * y1 + t.tx, t.b * x1 + t.d * y1 + t.ty, z);
            m_sQuad.br.vertices = vertex3(t.a * x2 + t.c * y1 + t.tx, t.b * x2 + t.d * y1 + t.ty, z);
            m_sQuad.tl.vertices = vertex3(t.a * x1 + t.c * y2 + t.tx, t.b * x1 + t.d * y2 + t.ty, z);
            m_sQuad.tr.vertices = vertex3(t.a * x2 + t.c * y2 + t.tx, t.b * x2 + t.d * y2 + t.ty, z);
        }

        if (m_pobTextureAtlas) {
            // The batch draws from the atlas's copy, so a changed quad shows only after this call.
            m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
        }

        m_bRecursiveDirty = false;
        m_bDirty = false;
    }

    if (m_pChildren && m_pChildren->count() > 0) {
        // The children are visited even if this sprite was not dirty, because one of them may have
        // changed by itself.
        CCNodeRGBA::updateTransform();
    }
}

// Points the three vertex attributes at the sprite's own quad (client-side
// arrays, drawn as a four-vertex strip).
void CCSprite::pointAttribsAtQuad()
{
    const GLsizei stride = sizeof(ccV3F_C4B_T2F);
    // The four vertices are read one after another from tl, so the quad's members have to lie in
    // strip order with tl first. The addresses point into this object, which must not move or go
    // away before the draw call.
    const char* base = reinterpret_cast<const char*>(&m_sQuad.tl);
    glVertexAttribPointer(kCCAttribLocationPosition, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, vertices));
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, texCoords));
    // The colour bytes are normalised, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(ccV3F_C4B_T2F, colors));
}

void CCSprite::draw()
{
    ccGLEnable(m_eGLServerState);
    CCGLProgram* program = getShaderProgram();
    // Corners that are all opaque white would not change the texture's colour, so the shader cache
    // is asked for a program suited to that case.
    if (ccQuadsAreOpaqueWhite(&m_sQuad, 1)) {
        program = CCShaderCache::sharedShaderCache()->programForOpaqueWhiteQuads(program);
    }
    program->use();
    program->setUniformsForBuiltins();

    if (m_eBlendEquation != GL_FUNC_ADD) {
        // The equation is switched for this one draw and put back below. Both tests rely on
        // GL_FUNC_ADD being in force between draws.
        glBlendEquation(m_eBlendEquation);
    }
    // The mapped source factor is used here, not the requested one in m_sBlendFunc.
    ccGLBlendFunc(m_eBlendSrc, m_sBlendFunc.dst);

    ccGLBindTexture2D(m_pobTexture ? m_pobTexture->getName() : 0);
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);

    pointAttribsAtQuad();

    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (m_eBlendEquation != GL_FUNC_ADD) {
        glBlendEquation(GL_FUNC_ADD);
    }
    ++g_uNumberOfDraws;
}

// ----------------------------------------------------------------- colour

void CCSprite::updateColor()
{
    ccColor4B color4 = {m_tDisplayedColor.r, m_tDisplayedColor.g, m_tDisplayedColor.b, m_cDisplayedOpacity};

    if (m_bOpacityModifyRGB) {
        // Multiplies the colour by the opacity and drops the fraction: a red of 100 at opacity 128
        // becomes 50.19 and is stored as 50. The alpha itself stays 128.
        const double factor = m_cDisplayedOpacity / 255.0;
        color4.r = static_cast<GLubyte>(color4.r * factor);
        color4.g = static_cast<GLubyte>(color4.g * factor);
        color4.b = static_cast<GLubyte>(color4.b * factor);
    }

    m_sQuad.bl.colors = color4;
    m_sQuad.br.colors = color4;
    m_sQuad.tl.colors = color4;
    m_sQuad.tr.colors = color4;

    if (m_pobBatchNode) {
        if (m_uAtlasIndex != CCSpriteIndexNotInitialized) {
            // A sprite that already has a slot gets its new colours into the atlas at once,
            // without waiting for the next transform update.
            m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
        } else {
            // the quad reaches the atlas with the next transform update
            setDirty(true);
        }
    }
}

void CCSprite::setOpacity(GLubyte opacity)
{
    CCNodeRGBA::setOpacity(opacity);
    // Runs after the base class, since the corner colours are made from the displayed opacity it
    // has just worked out. The other opacity and colour setters follow the same order.
    updateColor();
}

void CCSprite::updateDisplayedOpacity(GLubyte parentOpacity)
{
    CCNodeRGBA::updateDisplayedOpacity(parentOpacity);
    // Reached when a parent's opacity changes, so the corners also follow a fade that started
    // further up the tree.
    updateColor();
}

void CCSprite::setColor(const ccColor3B& color3)
{
    CCNodeRGBA::setColor(color3);
    updateColor();
}

void CCSprite::updateDisplayedColor(const ccColor3B& parentColor)
{
    CCNodeRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void CCSprite::setOpacityModifyRGB(bool bValue)
{
    // Does its work only on a change, because updateColor rewrites all four corners and may write
    // to the atlas.
    if (m_bOpacityModifyRGB != bValue) {
        m_bOpacityModifyRGB = bValue;
        updateColor();
    }
}

bool CCSprite::isOpacityModifyRGB()
{
    return m_bOpacityModifyRGB;
}

NS_CC_END
