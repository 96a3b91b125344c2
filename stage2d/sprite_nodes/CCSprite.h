#ifndef STAGE2D_SPRITE_NODES_CCSPRITE_H
#define STAGE2D_SPRITE_NODES_CCSPRITE_H

#include "base_nodes/CCNodeRGBA.h"
#include "base_nodes/CCTextureProtocol.h"
#include "ccTypes.h"
#include "cocoa/CCAffineTransform.h"
#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

class CCSpriteBatchNode;
class CCSpriteFrame;
class CCTexture2D;
class CCTextureAtlas;

// The atlas index of a sprite that has no quad in an atlas.
#define CCSpriteIndexNotInitialized 0xffffffffu

// The key of the 2 x 2 white texture that stands in for a missing texture.
#define CC_2x2_WHITE_IMAGE_KEY "cc_2x2_white_image"

// One textured quad: a rectangle of a texture (possibly stored rotated or
// trimmed in a sprite sheet), tinted by the node's colour and opacity and
// mirrored on demand.
//
// A sprite draws itself, one draw call each, or, while it belongs to a
// sprite batch node, only keeps its quad (in batch space) in the batch's
// atlas and is drawn with the whole batch.
//
// The requested blend function is kept as given; the source factor actually
// drawn with comes from the texture, so one function serves textures with
// and without premultiplied alpha. The blend equation is applied only around
// the sprite's own draw call.
class CC_DLL CCSprite : public CCNodeRGBA, public CCTextureProtocol {
public:
    // Autoreleased sprites, or null when initialisation fails.
    static CCSprite* create();
    static CCSprite* create(const char* pszFileName);
    static CCSprite* create(const char* pszFileName, const CCRect& rect);
    static CCSprite* createWithTexture(CCTexture2D* pTexture);
    static CCSprite* createWithTexture(CCTexture2D* pTexture, const CCRect& rect);
    static CCSprite* createWithSpriteFrame(CCSpriteFrame* pSpriteFrame);
    static CCSprite* createWithSpriteFrameName(const char* pszSpriteFrameName);

    CCSprite();
    virtual ~CCSprite();

    // The white texture with a zero rect.
    virtual bool init() override;

    virtual bool initWithTexture(CCTexture2D* pTexture);
    virtual bool initWithTexture(CCTexture2D* pTexture, const CCRect& rect);
    virtual bool initWithTexture(CCTexture2D* pTexture, const CCRect& rect, bool rotated);
    virtual bool initWithSpriteFrame(CCSpriteFrame* pSpriteFrame);
    virtual bool initWithSpriteFrameName(const char* pszSpriteFrameName);
    virtual bool initWithFile(const char* pszFilename);
    virtual bool initWithFile(const char* pszFilename, const CCRect& rect);

    // Null stands for the white texture. Ignored while batched: the batch's
    // texture is drawn.
    virtual void setTexture(CCTexture2D* texture) override;
    virtual CCTexture2D* getTexture() override;
    virtual void setBlendFunc(ccBlendFunc blendFunc) override;
    // The function as requested, not the one drawn with.
    virtual ccBlendFunc getBlendFunc() override;

    virtual CCSpriteBatchNode* getBatchNode();
    // Null makes the sprite draw itself again, with node-space vertices.
    virtual void setBatchNode(CCSpriteBatchNode* pobSpriteBatchNode);

    // Rect in points; the untrimmed size becomes the content size.
    virtual void setTextureRect(const CCRect& rect);
    virtual void setTextureRect(const CCRect& rect, bool rotated, const CCSize& untrimmedSize);
    virtual void setVertexRect(const CCRect& rect);

    // Null shows the white texture with a zero rect.
    virtual void setDisplayFrame(CCSpriteFrame* pNewFrame);
    virtual bool isFrameDisplayed(CCSpriteFrame* pFrame);
    // A new autoreleased frame of what the sprite shows now.
    virtual CCSpriteFrame* displayFrame();
    virtual void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);

    virtual bool isDirty();
    virtual void setDirty(bool bDirty);

    virtual void setTextureCoords(CCRect rect);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool bValue);

    // ---- node overrides
    virtual void setVertexZ(float fVertexZ) override;
    virtual void setScaleX(float fScaleX) override;
    virtual void setScaleY(float fScaleY) override;
    virtual void setScale(float fScale) override;
    using CCNode::setPosition;
    // Inline, as the node's: games move many sprites every frame.
    virtual void setPosition(const CCPoint& pos) override
    {
        CCNodeRGBA::setPosition(pos);
        setDirtyAfterPlacementChange();
    }
    virtual void setSkewX(float sx) override;
    virtual void setSkewY(float sy) override;
    virtual void setAnchorPoint(const CCPoint& anchor) override;
    virtual void setVisible(bool bVisible) override;
    virtual void setRotation(float fRotation) override;
    virtual void setRotationX(float fRotationX) override;
    virtual void setRotationY(float fRotationY) override;
    virtual void ignoreAnchorPointForPosition(bool value) override;

    virtual void addChild(CCNode* pChild) override;
    virtual void addChild(CCNode* pChild, int zOrder) override;
    virtual void addChild(CCNode* pChild, int zOrder, int tag) override;
    using CCNode::removeChild;
    virtual void removeChild(CCNode* pChild, bool bCleanup) override;
    using CCNode::removeAllChildrenWithCleanup;
    virtual void removeAllChildrenWithCleanup(bool bCleanup) override;
    virtual void reorderChild(CCNode* pChild, int zOrder) override;
    virtual void sortAllChildren() override;

    virtual void draw() override;
    // Recomputes the quad in batch space when dirty, then the children's.
    virtual void updateTransform() override;

    // ---- colour
    virtual void setOpacity(GLubyte opacity) override;
    virtual void updateDisplayedOpacity(GLubyte parentOpacity) override;
    virtual void setColor(const ccColor3B& color3) override;
    virtual void updateDisplayedColor(const ccColor3B& parentColor) override;
    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

    // ---- non-virtual
    void setFlipX(bool bFlipX);
    bool isFlipX() const { return m_bFlipX; }
    void setFlipY(bool bFlipY);
    bool isFlipY() const { return m_bFlipY; }
    void updateColor();
    // GL_FUNC_ADD by default; any other equation is set just before this
    // sprite's draw call and GL_FUNC_ADD right after it.
    void setBlendEquation(GLenum equation) { m_eBlendEquation = equation; }
    GLenum getBlendEquation() const { return m_eBlendEquation; }
    // The source factor drawn with.
    GLenum getEffectiveBlendSrc() const { return m_eBlendSrc; }

    unsigned int getAtlasIndex() const { return m_uAtlasIndex; }
    void setAtlasIndex(unsigned int uAtlasIndex) { m_uAtlasIndex = uAtlasIndex; }
    CCTextureAtlas* getTextureAtlas() const { return m_pobTextureAtlas; }
    void setTextureAtlas(CCTextureAtlas* pobTextureAtlas) { m_pobTextureAtlas = pobTextureAtlas; }
    const CCRect& getTextureRect() const { return m_obRect; }
    bool isTextureRectRotated() const { return m_bRectRotated; }
    const CCPoint& getOffsetPosition() const { return m_obOffsetPosition; }
    const ccV3F_C4B_T2F_Quad& getQuad() const { return m_sQuad; }

protected:
    void pointAttribsAtQuad();
    // Vertices of the rect at the offset position: node space when drawn
    // alone.
    void setQuadVerticesFromRect();
    // Marks a batched sprite (and its children) for a new quad after a
    // change of placement. The flag is written directly: this runs for
    // every moved sprite, and no sprite class overrides setDirty.
    void setDirtyAfterPlacementChange()
    {
        if (m_pobBatchNode && !m_bRecursiveDirty) {
            m_bRecursiveDirty = true;
            m_bDirty = true;
            if (m_bHasChildren) {
                setDirtyRecursively(true);
            }
        }
    }

    // What a batched sprite's frame touches comes first and together: the
    // batch links, the flags, the rect's placement, the transform to the
    // batch and the quad.
    CCTextureAtlas* m_pobTextureAtlas;
    unsigned int m_uAtlasIndex;
    bool m_bDirty;
    bool m_bRecursiveDirty;
    bool m_bHasChildren;
    bool m_bShouldBeHidden;
    CCSpriteBatchNode* m_pobBatchNode;
    CCPoint m_obOffsetPosition;
    CCRect m_obRect;
    CCAffineTransform m_transformToBatch;
    ccV3F_C4B_T2F_Quad m_sQuad;
    ccBlendFunc m_sBlendFunc;
    CCTexture2D* m_pobTexture;
    GLenum m_eBlendEquation;
    GLenum m_eBlendSrc;
    bool m_bRectRotated;
    CCPoint m_obUnflippedOffsetPositionFromCenter;
    bool m_bOpacityModifyRGB;
    bool m_bFlipX;
    bool m_bFlipY;
};

NS_CC_END

#endif
