#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCSCALE9SPRITE_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCSCALE9SPRITE_H

#include "base_nodes/CCNodeRGBA.h"
#include "cocoa/CCGeometry.h"

namespace stage2d {

class CCSprite;
class CCSpriteBatchNode;
class CCSpriteFrame;

namespace extension {

// One image region cut into a 3 x 3 grid by cap insets and stretched to the
// content size: corners keep their size, edges stretch along their length,
// the centre both ways. The nine pieces share one batch node so the whole
// sprite draws in one batch. Pieces are laid out lazily at the next visit.
class CCScale9Sprite : public CCNodeRGBA {
public:
    CCScale9Sprite();
    virtual ~CCScale9Sprite();

    // Empty: no image, draws nothing.
    static CCScale9Sprite* create();
    static CCScale9Sprite* create(const char* file, CCRect rect, CCRect capInsets);
    static CCScale9Sprite* create(const char* file, CCRect rect);
    static CCScale9Sprite* create(CCRect capInsets, const char* file);
    static CCScale9Sprite* create(const char* file);
    static CCScale9Sprite* createWithSpriteFrame(CCSpriteFrame* spriteFrame, CCRect capInsets);
    static CCScale9Sprite* createWithSpriteFrame(CCSpriteFrame* spriteFrame);
    static CCScale9Sprite* createWithSpriteFrameName(const char* spriteFrameName, CCRect capInsets);
    static CCScale9Sprite* createWithSpriteFrameName(const char* spriteFrameName);

    virtual bool init() override;
    virtual void setContentSize(const CCSize& size) override;
    virtual void visit() override;

    virtual GLubyte getOpacity() override;
    virtual void setOpacity(GLubyte opacity) override;
    virtual const ccColor3B& getColor() override;
    virtual void setColor(const ccColor3B& color) override;
    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

    virtual CCSize getOriginalSize();
    virtual CCSize getPreferredSize();
    virtual void setPreferredSize(CCSize size);
    virtual CCRect getCapInsets();
    virtual void setCapInsets(CCRect capInsets);
    virtual float getInsetLeft();
    virtual void setInsetLeft(float value);
    virtual float getInsetTop();
    virtual void setInsetTop(float value);
    virtual float getInsetRight();
    virtual void setInsetRight(float value);
    virtual float getInsetBottom();
    virtual void setInsetBottom(float value);

    virtual bool initWithBatchNode(CCSpriteBatchNode* batchnode, CCRect rect, bool rotated, CCRect capInsets);
    virtual bool initWithBatchNode(CCSpriteBatchNode* batchnode, CCRect rect, CCRect capInsets);
    virtual bool initWithFile(const char* file, CCRect rect, CCRect capInsets);
    virtual bool initWithFile(const char* file, CCRect rect);
    virtual bool initWithFile(CCRect capInsets, const char* file);
    virtual bool initWithFile(const char* file);
    virtual bool initWithSpriteFrame(CCSpriteFrame* spriteFrame, CCRect capInsets);
    virtual bool initWithSpriteFrame(CCSpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const char* spriteFrameName, CCRect capInsets);
    virtual bool initWithSpriteFrameName(const char* spriteFrameName);

    // Re-cuts the image; the pieces keep the colour and opacity set before
    // (once a first cut has been made).
    virtual bool updateWithBatchNode(CCSpriteBatchNode* batchnode, CCRect rect, bool rotated, CCRect capInsets);
    virtual void setSpriteFrame(CCSpriteFrame* spriteFrame);

    // A new sprite over this one's texture and region (not rotated).
    CCScale9Sprite* resizableSpriteWithCapInsets(CCRect capInsets);

    // ---- inspection
    CCSpriteBatchNode* getBatchNode() const { return m_pScale9Image; }
    const CCRect& getSpriteRect() const { return m_spriteRect; }
    bool isSpriteFrameRotated() const { return m_bSpriteFrameRotated; }
    const CCRect& getInternalCapInsets() const { return m_capInsetsInternal; }
    bool arePositionsDirty() const { return m_positionsAreDirty; }

    // Indexes into the piece table, in field order.
    enum Piece { kTopLeft, kTop, kTopRight, kLeft, kCentre, kRight, kBottomLeft, kBottom, kBottomRight, kPieceCount };
    CCSprite* getPiece(Piece piece) const;

protected:
    void updateCapInset();
    void updatePositions();

    CCSize m_originalSize;
    CCSize m_preferredSize;
    CCRect m_capInsets;
    float m_insetLeft;
    float m_insetTop;
    float m_insetRight;
    float m_insetBottom;
    bool m_bSpritesGenerated;
    CCRect m_spriteRect;
    bool m_bSpriteFrameRotated;
    CCRect m_capInsetsInternal;
    bool m_positionsAreDirty;
    CCSpriteBatchNode* m_pScale9Image;
    CCSprite* m_pTopLeft;
    CCSprite* m_pTop;
    CCSprite* m_pTopRight;
    CCSprite* m_pLeft;
    CCSprite* m_pCentre;
    CCSprite* m_pRight;
    CCSprite* m_pBottomLeft;
    CCSprite* m_pBottom;
    CCSprite* m_pBottomRight;
    bool m_bOpacityModifyRGB;
    GLubyte m_cOpacity;
    ccColor3B m_tColor;
};

} // namespace extension
} // namespace stage2d

#endif
