#ifndef STAGE2D_MISC_NODES_CCPROGRESSTIMER_H
#define STAGE2D_MISC_NODES_CCPROGRESSTIMER_H

#include "base_nodes/CCNodeRGBA.h"
#include "ccTypes.h"

NS_CC_BEGIN

class CCSprite;

// Any int is a value (scripts pass numbers); others draw nothing.
typedef enum : int {
    kCCProgressTimerTypeRadial,
    kCCProgressTimerTypeBar,
} CCProgressTimerType;

// Shows part of a sprite: a pie slice swept around the midpoint (radial) or
// a rectangle grown from the midpoint (bar). The sprite is drawn by the
// timer from its own vertex list and is not a child.
class CC_DLL CCProgressTimer : public CCNodeRGBA {
public:
    CCProgressTimer();
    virtual ~CCProgressTimer();

    static CCProgressTimer* create(CCSprite* sp);
    bool initWithSprite(CCSprite* sp);

    virtual CCPoint getMidpoint();
    virtual void setMidpoint(CCPoint point);
    virtual CCPoint getBarChangeRate();
    virtual void setBarChangeRate(CCPoint rate);

    CCProgressTimerType getType() const { return m_eType; }
    void setType(CCProgressTimerType type);
    float getPercentage() const { return m_fPercentage; }
    void setPercentage(float fPercentage);
    CCSprite* getSprite() const { return m_pSprite; }
    void setSprite(CCSprite* pSprite);
    bool isReverseDirection() const { return m_bReverseDirection; }
    void setReverseDirection(bool value);
    void setReverseProgress(bool reverse);

    virtual void setAnchorPoint(const CCPoint& anchorPoint) override;
    virtual void draw() override;
    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

    // The current geometry; null until a percentage change builds it.
    int getVertexDataCount() const { return m_nVertexDataCount; }
    const ccV2F_C4B_T2F* getVertexData() const { return m_pVertexData; }

protected:
    ccTex2F textureCoordFromAlphaPoint(CCPoint alpha);
    ccVertex2F vertexFromAlphaPoint(CCPoint alpha);
    void updateProgress();
    void updateBar();
    void updateRadial();
    void updateColor();
    CCPoint boundaryTexCoord(char index);

    CCProgressTimerType m_eType;
    float m_fPercentage;
    CCSprite* m_pSprite;
    int m_nVertexDataCount;
    ccV2F_C4B_T2F* m_pVertexData;
    CCPoint m_tMidpoint;
    CCPoint m_tBarChangeRate;
    bool m_bReverseDirection;

private:
    void dropVertexData();
};

NS_CC_END

#endif
