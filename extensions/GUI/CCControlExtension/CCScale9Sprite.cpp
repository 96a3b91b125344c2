/*
 * Draws a texture region at a chosen size by cutting it into nine pieces: corners keep their size,
 * edges stretch one way and the centre both ways. The init forms that are given an image end in
 * updateWithBatchNode, which makes the pieces as children of one batch node. A change of size only
 * marks the layout dirty, and the next visit scales and places the pieces. A change of insets
 * throws the pieces away and cuts new ones from the stored region, so a piece pointer does not
 * survive it.
 */
#include "GUI/CCControlExtension/CCScale9Sprite.h"

#include "GUI/CCControlExtension/CCControlUtils.h"
#include "cocoa/CCAffineTransform.h"
#include "cocoa/CCArray.h"
#include "script_support/CCScriptSupport.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

namespace stage2d {
namespace extension {

namespace {

// Tags of the pieces inside the batch node.
enum {
    // Tags follow another order than the table in getPiece: tag 0 is the centre, while entry 0
    // there is the top left. Do not use one as the other.
    kTagCentre = 0,
    kTagTop,
    kTagLeft,
    kTagRight,
    kTagBottom,
    kTagTopRight,
    kTagTopLeft,
    kTagBottomRight,
    kTagBottomLeft,
};

// One quad for each piece, so the batch node's atlas does not have to grow during a cut.
const unsigned int kBatchCapacity = 9;

CCSprite* makePiece(CCTexture2D* texture, const CCRect& region, bool rotated)
{
    // The reference from new ends up in one of the piece fields, and addChild on the batch node
    // takes a second one. That is why a new cut has to both release the fields and empty the batch
    // node.
    CCSprite* piece = new CCSprite();
    piece->initWithTexture(texture, region, rotated);
    return piece; // owned by the caller
}

} // namespace

// The pieces and the batch node start as null, and create() without arguments leaves them so.
// Layout, inset and colour code must therefore cope with a sprite that has not been cut.
CCScale9Sprite::CCScale9Sprite()
    : m_insetLeft(0)
    , m_insetTop(0)
    , m_insetRight(0)
    , m_insetBottom(0)
    , m_bSpritesGenerated(false)
    , m_bSpriteFrameRotated(false)
    , m_positionsAreDirty(false)
    , m_pScale9Image(nullptr)
    , m_pTopLeft(nullptr)
    , m_pTop(nullptr)
    , m_pTopRight(nullptr)
    , m_pLeft(nullptr)
    , m_pCentre(nullptr)
    , m_pRight(nullptr)
    , m_pBottomLeft(nullptr)
    , m_pBottom(nullptr)
    , m_pBottomRight(nullptr)
    , m_bOpacityModifyRGB(false)
    , m_cOpacity(255)
    , m_tColor(ccWHITE)
{
}

CCScale9Sprite::~CCScale9Sprite()
{
    // These give back only the references held by the fields; the node tree drops its own
    // separately.
    CC_SAFE_RELEASE(m_pTopLeft);
    CC_SAFE_RELEASE(m_pTop);
    CC_SAFE_RELEASE(m_pTopRight);
    CC_SAFE_RELEASE(m_pLeft);
    CC_SAFE_RELEASE(m_pCentre);
    CC_SAFE_RELEASE(m_pRight);
    CC_SAFE_RELEASE(m_pBottomLeft);
    CC_SAFE_RELEASE(m_pBottom);
    CC_SAFE_RELEASE(m_pBottomRight);
    CC_SAFE_RELEASE(m_pScale9Image);
}

CCSprite* CCScale9Sprite::getPiece(Piece piece) const
{
    // Same order as regions and slots in updateWithBatchNode, so one index means the same piece in
    // all three; a new order has to be applied to each of them.
    CCSprite* const pieces[kPieceCount] = { m_pTopLeft, m_pTop,        m_pTopRight, m_pLeft,       m_pCentre,
                                            m_pRight,   m_pBottomLeft, m_pBottom,   m_pBottomRight };
    return piece >= 0 && piece < kPieceCount ? pieces[piece] : nullptr;
}

bool CCScale9Sprite::init()
{
    // Succeeds without cutting anything; setSpriteFrame can fill the sprite later.
    return initWithBatchNode(nullptr, CCRectZero, CCRectZero);
}

bool CCScale9Sprite::initWithBatchNode(CCSpriteBatchNode* batchnode, CCRect rect, CCRect capInsets)
{
    return initWithBatchNode(batchnode, rect, false, capInsets);
}

bool CCScale9Sprite::initWithBatchNode(CCSpriteBatchNode* batchnode, CCRect rect, bool rotated, CCRect capInsets)
{
    // A missing batch node still counts as success. The result of the cut can be ignored, since it
    // fails only for a null node.
    if (batchnode) {
        updateWithBatchNode(batchnode, rect, rotated, capInsets);
    }
    m_positionsAreDirty = true;
    return true;
}

bool CCScale9Sprite::initWithFile(const char* file, CCRect rect, CCRect capInsets)
{
    CCScriptAssert(file != nullptr, "Invalid file for sprite");
    CCSpriteBatchNode* batchnode = CCSpriteBatchNode::create(file, kBatchCapacity);
    if (!batchnode) {
        // an image that does not load makes no sprite
        return false;
    }
    return initWithBatchNode(batchnode, rect, capInsets);
}

bool CCScale9Sprite::initWithFile(const char* file, CCRect rect)
{
    return initWithFile(file, rect, CCRectZero);
}

bool CCScale9Sprite::initWithFile(CCRect capInsets, const char* file)
{
    // An empty rectangle asks for the whole image. The insets come first in this overload because
    // (file, rect) already takes the same two types in the other order.
    return initWithFile(file, CCRectZero, capInsets);
}

bool CCScale9Sprite::initWithFile(const char* file)
{
    return initWithFile(file, CCRectZero);
}

bool CCScale9Sprite::initWithSpriteFrame(CCSpriteFrame* spriteFrame, CCRect capInsets)
{
    CCScriptAssert(spriteFrame != nullptr, "Invalid spriteFrame for sprite");
    CCTexture2D* texture = spriteFrame->getTexture();
    CCScriptAssert(texture != nullptr, "CCTexture must be not nil");
    CCSpriteBatchNode* batchnode = CCSpriteBatchNode::createWithTexture(texture, kBatchCapacity);
    CCScriptAssert(batchnode != nullptr, "CCSpriteBatchNode must be not nil");
    // The frame may be stored turned in its texture, so the flag has to travel with the rectangle
    // into the cut.
    return initWithBatchNode(batchnode, spriteFrame->getRect(), spriteFrame->isRotated(), capInsets);
}

bool CCScale9Sprite::initWithSpriteFrame(CCSpriteFrame* spriteFrame)
{
    return initWithSpriteFrame(spriteFrame, CCRectZero);
}

bool CCScale9Sprite::initWithSpriteFrameName(const char* spriteFrameName, CCRect capInsets)
{
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    CCScriptAssert(cache != nullptr, "sharedSpriteFrameCache must be non-NULL");
    // A null name never reaches the cache; it ends in the same assertion as an unknown one.
    CCSpriteFrame* frame = spriteFrameName ? cache->spriteFrameByName(spriteFrameName) : nullptr;
    CCScriptAssert(frame != nullptr, "CCSpriteFrame must be non-NULL");
    return initWithSpriteFrame(frame, capInsets);
}

bool CCScale9Sprite::initWithSpriteFrameName(const char* spriteFrameName)
{
    return initWithSpriteFrameName(spriteFrameName, CCRectZero);
}

// ---- creators

CCScale9Sprite* CCScale9Sprite::create()
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    // The init call is an argument, so it has finished before the helper decides whether to hand
    // the object over or leave it to the unique_ptr.
    return ccAutoreleasedIfInitialised(sprite, sprite->init());
}

CCScale9Sprite* CCScale9Sprite::create(const char* file, CCRect rect, CCRect capInsets)
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithFile(file, rect, capInsets));
}

CCScale9Sprite* CCScale9Sprite::create(const char* file, CCRect rect)
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithFile(file, rect));
}

CCScale9Sprite* CCScale9Sprite::create(CCRect capInsets, const char* file)
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithFile(capInsets, file));
}

CCScale9Sprite* CCScale9Sprite::create(const char* file)
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithFile(file));
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrame(CCSpriteFrame* spriteFrame, CCRect capInsets)
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithSpriteFrame(spriteFrame, capInsets));
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrame(CCSpriteFrame* spriteFrame)
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithSpriteFrame(spriteFrame));
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrameName(const char* spriteFrameName, CCRect capInsets)
{
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithSpriteFrameName(spriteFrameName, capInsets));
}

CCScale9Sprite* CCScale9Sprite::createWithSpriteFrameName(const char* spriteFrameName)
{
    CCScriptAssert(spriteFrameName != nullptr, "spriteFrameName must be non-NULL");
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    CCScale9Sprite* result = ccAutoreleasedIfInitialised(sprite, sprite->initWithSpriteFrameName(spriteFrameName));
    if (!result) {
        CCLog("Could not allocate CCScale9Sprite()");
    }
    return result;
}

CCScale9Sprite* CCScale9Sprite::resizableSpriteWithCapInsets(CCRect capInsets)
{
    // Before the first cut there is no texture to share. The new sprite starts at the region's own
    // size, white and opaque: the size, colour and opacity set on this one are not passed on.
    if (!m_pScale9Image) {
        return nullptr;
    }
    // A batch node can have one parent only: the new sprite gets its own
    // over the same texture.
    CCSpriteBatchNode* batchnode = CCSpriteBatchNode::createWithTexture(m_pScale9Image->getTexture(), kBatchCapacity);
    if (!batchnode) {
        return nullptr;
    }
    std::unique_ptr<CCScale9Sprite> sprite(new CCScale9Sprite());
    return ccAutoreleasedIfInitialised(sprite, sprite->initWithBatchNode(batchnode, m_spriteRect, capInsets));
}

// ---- the cut

bool CCScale9Sprite::updateWithBatchNode(CCSpriteBatchNode* batchnode, CCRect rect, bool rotated, CCRect capInsets)
{
    // The new pieces start white and opaque, so the present look is noted here and pushed to them
    // at the end of a repeated cut.
    const GLubyte opacity = getOpacity();
    const ccColor3B color = getColor();

    // Takes the batch node out of the tree, because addChild below needs a node without a parent.
    // The reference in m_pScale9Image keeps it alive meanwhile. Children that other code added to
    // this sprite are removed too.
    removeAllChildrenWithCleanup(true);
    CC_SAFE_RELEASE_NULL(m_pCentre);
    CC_SAFE_RELEASE_NULL(m_pTop);
    CC_SAFE_RELEASE_NULL(m_pTopLeft);
    CC_SAFE_RELEASE_NULL(m_pTopRight);
    CC_SAFE_RELEASE_NULL(m_pLeft);
    CC_SAFE_RELEASE_NULL(m_pRight);
    CC_SAFE_RELEASE_NULL(m_pBottomLeft);
    CC_SAFE_RELEASE_NULL(m_pBottom);
    CC_SAFE_RELEASE_NULL(m_pBottomRight);

    if (m_pScale9Image != batchnode) {
        // Retaining first keeps the new node alive even if the old one held the last reference to
        // it.
        CC_SAFE_RETAIN(batchnode);
        CC_SAFE_RELEASE(m_pScale9Image);
        m_pScale9Image = batchnode;
    }
    // By now the old pieces are gone, so a null batch node leaves the sprite empty.
    if (!m_pScale9Image) {
        return false;
    }
    // setCapInsets passes in the node already in use, which still holds the previous nine pieces.
    m_pScale9Image->removeAllChildrenWithCleanup(true);

    // Keeps the insets as asked for, even when empty; m_capInsetsInternal holds the values the cut
    // really uses.
    m_capInsets = capInsets;
    CCTexture2D* texture = m_pScale9Image->getTexture();
    if (rect.equals(CCRectZero) && texture) {
        const CCSize textureSize = texture->getContentSize();
        rect = CCRect(0, 0, textureSize.width, textureSize.height);
    }

    // Stored after an empty rectangle has been replaced by the texture's size, so later cuts start
    // from real measures.
    m_spriteRect = rect;
    m_bSpriteFrameRotated = rotated;
    m_originalSize = rect.size;
    m_preferredSize = m_originalSize;
    m_capInsetsInternal = capInsets;

    const float w = rect.size.width;
    const float h = rect.size.height;
    if (m_capInsetsInternal.equals(CCRectZero)) {
        // Without insets the region is cut into equal thirds: 90 by 60 gives (30, 20, 30, 20),
        // nine pieces of 30 by 20.
        m_capInsetsInternal = CCRect(w / 3, h / 3, w / 3, h / 3);
    }

    // The insets are the centre rectangle, not four margins. For a 100 by 80 region, (10, 20, 50,
    // 30) gives columns of 10, 50 and 40 and rows of 20, 30 and 30. The rectangle must lie inside
    // the region, or the last column or row comes out negative.
    const float left = m_capInsetsInternal.origin.x;
    const float centreWidth = m_capInsetsInternal.size.width;
    const float right = w - (left + centreWidth);
    const float top = m_capInsetsInternal.origin.y;
    const float centreHeight = m_capInsetsInternal.size.height;
    const float bottom = h - (top + centreHeight);

    // In the region's own space, x right and y down, in field order.
    CCRect regions[kPieceCount] = {
        CCRect(0, 0, left, top),
        CCRect(left, 0, centreWidth, top),
        CCRect(left + centreWidth, 0, right, top),
        CCRect(0, top, left, centreHeight),
        CCRect(left, top, centreWidth, centreHeight),
        CCRect(left + centreWidth, top, right, centreHeight),
        CCRect(0, top + centreHeight, left, bottom),
        CCRect(left, top + centreHeight, centreWidth, bottom),
        CCRect(left + centreWidth, top + centreHeight, right, bottom),
    };

    if (!rotated) {
        for (CCRect& region : regions) {
            // The pieces are cut straight from the texture, so they need its coordinates and not
            // the region's.
            region.origin.x += rect.origin.x;
            region.origin.y += rect.origin.y;
        }
    } else {
        CCAffineTransform t = CCAffineTransformMakeIdentity();
        // A turned region takes height by width in the texture. The quarter turn applies first and
        // then the shift, so (x, y) goes to (origin x + height - y, origin y + x). With the region
        // at (200, 40) and 100 by 80 in size, the 10 by 20 top left piece starts at (260, 40).
        t = CCAffineTransformTranslate(t, rect.origin.x + rect.size.height, rect.origin.y);
        t = CCAffineTransformRotate(t, 1.57079633f);
        for (CCRect& region : regions) {
            const CCRect turned = CCRectApplyAffineTransform(region, t);
            // Only the origin is taken from the turned rectangle, whose width and height are
            // swapped. A sprite made with the rotated flag expects the upright size and does the
            // swap itself.
            region = CCRect(turned.origin.x, turned.origin.y, region.size.width, region.size.height);
        }
    }

    CCSprite** const slots[kPieceCount] = { &m_pTopLeft, &m_pTop,        &m_pTopRight, &m_pLeft,       &m_pCentre,
                                            &m_pRight,   &m_pBottomLeft, &m_pBottom,   &m_pBottomRight };
    // The fields were released and set to null above, so storing the new pieces loses no
    // reference.
    for (int i = 0; i < kPieceCount; ++i) {
        *slots[i] = makePiece(texture, regions[i], rotated);
    }

    // Corners lie above edges and edges above the centre, which decides what shows where
    // neighbours overlap.
    m_pScale9Image->addChild(m_pCentre, 0, kTagCentre);
    m_pScale9Image->addChild(m_pTop, 1, kTagTop);
    m_pScale9Image->addChild(m_pBottom, 1, kTagBottom);
    m_pScale9Image->addChild(m_pLeft, 1, kTagLeft);
    m_pScale9Image->addChild(m_pRight, 1, kTagRight);
    m_pScale9Image->addChild(m_pTopLeft, 2, kTagTopLeft);
    m_pScale9Image->addChild(m_pTopRight, 2, kTagTopRight);
    m_pScale9Image->addChild(m_pBottomLeft, 2, kTagBottomLeft);
    m_pScale9Image->addChild(m_pBottomRight, 2, kTagBottomRight);

    // Goes back to the region's own size and marks the layout dirty; a caller that wants another
    // size sets it after the cut.
    setContentSize(rect.size);
    addChild(m_pScale9Image);

    if (m_bSpritesGenerated) {
        setOpacity(opacity);
        setColor(color);
    }
    m_bSpritesGenerated = true;
    return true;
}

void CCScale9Sprite::setSpriteFrame(CCSpriteFrame* spriteFrame)
{
    // A frame that cannot be used leaves the present image as it is.
    if (!spriteFrame || !spriteFrame->getTexture()) {
        return;
    }
    // The new frame may belong to another texture, and a batch node draws from a single one, so a
    // fresh node is made.
    CCSpriteBatchNode* batchnode = CCSpriteBatchNode::createWithTexture(spriteFrame->getTexture(), kBatchCapacity);
    if (!batchnode) {
        return;
    }
    updateWithBatchNode(batchnode, spriteFrame->getRect(), spriteFrame->isRotated(), CCRectZero);
    // Margins meant for the old frame would otherwise return with the next inset setter. The empty
    // rectangle above has already chosen thirds.
    m_insetLeft = 0;
    m_insetTop = 0;
    m_insetRight = 0;
    m_insetBottom = 0;
}

// ---- size and layout

void CCScale9Sprite::setContentSize(const CCSize& size)
{
    CCNodeRGBA::setContentSize(size);
    // Nothing moves yet, so several size changes before the next frame cost one layout.
    m_positionsAreDirty = true;
}

void CCScale9Sprite::updatePositions()
{
    // The corners and the centre supply the measures used below; the edges are checked one by one
    // where they are placed.
    if (!(m_pTopLeft && m_pTopRight && m_pBottomRight && m_pBottomLeft && m_pCentre)) {
        return;
    }
    const CCSize size = getContentSize();

    // What the corner columns leave is shared out by scaling the centre. With columns of 10, 50
    // and 40 and a width of 200, 150 remains and the scale is 3; with rows of 20, 30 and 30 and a
    // height of 110, 60 remains and the scale is 2.
    const float sizableWidth = size.width - m_pTopLeft->getContentSize().width - m_pTopRight->getContentSize().width;
    const float sizableHeight =
        size.height - m_pTopLeft->getContentSize().height - m_pBottomRight->getContentSize().height;
    // Insets may leave no centre at all: it then has nothing to stretch.
    const float centreWidth = m_pCentre->getContentSize().width;
    const float centreHeight = m_pCentre->getContentSize().height;
    const float horizontalScale = centreWidth != 0 ? sizableWidth / centreWidth : 0;
    const float verticalScale = centreHeight != 0 ? sizableHeight / centreHeight : 0;

    m_pCentre->setScaleX(horizontalScale);
    m_pCentre->setScaleY(verticalScale);

    // Taken from the scale and not from sizableWidth, so a centre without width gives 0 here and
    // the right column stands directly against the left one.
    const float rescaledWidth = m_pCentre->getContentSize().width * horizontalScale;
    const float rescaledHeight = m_pCentre->getContentSize().height * verticalScale;
    const float leftWidth = m_pBottomLeft->getContentSize().width;
    const float bottomHeight = m_pBottomLeft->getContentSize().height;

    CCSprite* const all[] = { m_pBottomLeft, m_pBottomRight, m_pTopLeft, m_pTopRight, m_pLeft,
                              m_pRight,      m_pBottom,      m_pTop,     m_pCentre };
    for (CCSprite* piece : all) {
        if (piece) {
            // Sprites are anchored at their middle by default. With the lower left corner as
            // anchor, a position is that corner and scaling grows a piece right and up from it.
            piece->setAnchorPoint(CCPoint(0, 0));
        }
    }

    // Here y runs up, while the cut counted it down, so the bottom row sits at 0. In the example
    // above the right column starts at 10 + 150 = 160 and the top row at 30 + 60 = 90.
    m_pBottomLeft->setPosition(CCPoint(0, 0));
    m_pBottomRight->setPosition(CCPoint(leftWidth + rescaledWidth, 0));
    m_pTopLeft->setPosition(CCPoint(0, bottomHeight + rescaledHeight));
    m_pTopRight->setPosition(CCPoint(leftWidth + rescaledWidth, bottomHeight + rescaledHeight));
    if (m_pLeft) {
        m_pLeft->setPosition(CCPoint(0, bottomHeight));
        // Each edge is scaled along its length only, which keeps a border's thickness the same at
        // different sizes.
        m_pLeft->setScaleY(verticalScale);
    }
    if (m_pRight) {
        m_pRight->setPosition(CCPoint(leftWidth + rescaledWidth, bottomHeight));
        m_pRight->setScaleY(verticalScale);
    }
    if (m_pBottom) {
        m_pBottom->setPosition(CCPoint(leftWidth, 0));
        m_pBottom->setScaleX(horizontalScale);
    }
    if (m_pTop) {
        m_pTop->setPosition(CCPoint(leftWidth, bottomHeight + rescaledHeight));
        m_pTop->setScaleX(horizontalScale);
    }
    m_pCentre->setPosition(CCPoint(leftWidth, bottomHeight));
}

void CCScale9Sprite::visit()
{
    // The layout has to happen before the base class visits the children, or this frame would show
    // the old positions. Clearing the flag on an uncut sprite does no harm, as a cut sets it again
    // through setContentSize.
    if (m_positionsAreDirty) {
        updatePositions();
        m_positionsAreDirty = false;
    }
    CCNodeRGBA::visit();
}

CCSize CCScale9Sprite::getOriginalSize()
{
    return m_originalSize;
}

CCSize CCScale9Sprite::getPreferredSize()
{
    return m_preferredSize;
}

void CCScale9Sprite::setPreferredSize(CCSize size)
{
    setContentSize(size);
    // Only this setter records a preferred size; calling setContentSize directly leaves the old
    // value in place.
    m_preferredSize = size;
}

// ---- insets

CCRect CCScale9Sprite::getCapInsets()
{
    // Gives back the insets last cut with, so an empty rectangle means that thirds are in use.
    return m_capInsets;
}

void CCScale9Sprite::setCapInsets(CCRect capInsets)
{
    if (!m_pScale9Image) {
        // nothing cut yet: nothing to re-cut
        return;
    }
    // The cut sets the content size to the region's, so the present size is noted and put back
    // afterwards.
    const CCSize contentSize = getContentSize();
    updateWithBatchNode(m_pScale9Image, m_spriteRect, m_bSpriteFrameRotated, capInsets);
    setContentSize(contentSize);
}

void CCScale9Sprite::updateCapInset()
{
    CCRect insets;
    // No margins at all means the default thirds, not a centre that fills the whole region.
    if (m_insetLeft == 0 && m_insetTop == 0 && m_insetRight == 0 && m_insetBottom == 0) {
        insets = CCRectZero;
    } else if (m_bSpriteFrameRotated) {
        insets = CCRect(m_insetBottom, m_insetLeft, m_spriteRect.size.width - m_insetRight - m_insetLeft,
                        m_spriteRect.size.height - m_insetTop - m_insetBottom);
    } else {
        // Turns four margins into the centre rectangle: left 10, top 20, right 40 and bottom 30 on
        // a 100 by 80 region give (10, 20, 50, 30).
        insets = CCRect(m_insetLeft, m_insetTop, m_spriteRect.size.width - m_insetLeft - m_insetRight,
                        m_spriteRect.size.height - m_insetTop - m_insetBottom);
    }
    setCapInsets(insets);
}

float CCScale9Sprite::getInsetLeft()
{
    return m_insetLeft;
}

void CCScale9Sprite::setInsetLeft(float value)
{
    m_insetLeft = value;
    // Cuts at once, with the other three margins as they stand, so setting all four costs four
    // cuts. On a sprite not yet cut the number is only stored.
    updateCapInset();
}

float CCScale9Sprite::getInsetTop()
{
    return m_insetTop;
}

void CCScale9Sprite::setInsetTop(float value)
{
    m_insetTop = value;
    updateCapInset();
}

float CCScale9Sprite::getInsetRight()
{
    return m_insetRight;
}

void CCScale9Sprite::setInsetRight(float value)
{
    m_insetRight = value;
    updateCapInset();
}

float CCScale9Sprite::getInsetBottom()
{
    return m_insetBottom;
}

void CCScale9Sprite::setInsetBottom(float value)
{
    m_insetBottom = value;
    updateCapInset();
}

// ---- colour and opacity

namespace {

template <typename F>
void forEachRGBAPiece(CCSpriteBatchNode* batch, F f)
{
    // There is no batch node before the first cut, and a node that has never had a child may have
    // no array.
    if (!batch) {
        return;
    }
    CCArray* children = batch->getChildren();
    if (!children) {
        return;
    }
    CCObject* child = nullptr;
    CCARRAY_FOREACH(children, child)
    {
        // Works on whatever the batch node holds and passes over children without colour support.
        // The callback must not add or remove children, since the array is being walked.
        if (CCRGBAProtocol* rgba = dynamic_cast<CCRGBAProtocol*>(child)) {
            f(rgba);
        }
    }
}

} // namespace

void CCScale9Sprite::setOpacityModifyRGB(bool bValue)
{
    m_bOpacityModifyRGB = bValue;
    forEachRGBAPiece(m_pScale9Image, [bValue](CCRGBAProtocol* p) { p->setOpacityModifyRGB(bValue); });
}

bool CCScale9Sprite::isOpacityModifyRGB()
{
    return m_bOpacityModifyRGB;
}

void CCScale9Sprite::setOpacity(GLubyte opacity)
{
    // This field is what getOpacity returns and what a new cut reads; the loop below is what
    // reaches the pieces.
    m_cOpacity = opacity;
    CCNodeRGBA::setOpacity(opacity);
    forEachRGBAPiece(m_pScale9Image, [opacity](CCRGBAProtocol* p) { p->setOpacity(opacity); });
}

GLubyte CCScale9Sprite::getOpacity()
{
    return m_cOpacity;
}

void CCScale9Sprite::setColor(const ccColor3B& color)
{
    m_tColor = color;
    CCNodeRGBA::setColor(color);
    // Capturing by reference is enough, because the lambda runs before this call returns.
    forEachRGBAPiece(m_pScale9Image, [&color](CCRGBAProtocol* p) { p->setColor(color); });
}

const ccColor3B& CCScale9Sprite::getColor()
{
    // The reference is to the live field, so a caller that needs the colour to outlast a later
    // setColor must copy it.
    return m_tColor;
}

} // namespace extension
} // namespace stage2d
