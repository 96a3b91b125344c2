#ifndef STAGE2D_SPRITE_NODES_CCANIMATION_H
#define STAGE2D_SPRITE_NODES_CCANIMATION_H

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCArray;
class CCDictionary;
class CCSpriteFrame;
class CCTexture2D;

// One entry of a frame animation: a sprite frame shown for a number of time
// units, with free data attached that playback carries but does not act on.
class CC_DLL CCAnimationFrame : public CCObject {
public:
    CCAnimationFrame();
    virtual ~CCAnimationFrame();

    bool initWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits, CCDictionary* userInfo);

    // A copy of the sprite frame and of the user info, the same units.
    virtual CCObject* copyWithZone(CCZone* pZone) override;

    virtual CCSpriteFrame* getSpriteFrame();
    virtual void setSpriteFrame(CCSpriteFrame* pSpriteFrame);
    virtual float getDelayUnits();
    virtual void setDelayUnits(float fDelayUnits);
    virtual CCDictionary* getUserInfo();
    virtual void setUserInfo(CCDictionary* pUserInfo);

protected:
    CCSpriteFrame* m_pSpriteFrame;
    float m_fDelayUnits;
    CCDictionary* m_pUserInfo;
};

// A list of animation frames with the length of one time unit in seconds, a
// loop count and whether the animated sprite gets its frame back at the end.
class CC_DLL CCAnimation : public CCObject {
public:
    CCAnimation();
    virtual ~CCAnimation();

    // Empty, one loop, no delay.
    static CCAnimation* create();
    // One unit per sprite frame.
    static CCAnimation* createWithSpriteFrames(CCArray* spriteFrames, float delay = 0.0f);
    static CCAnimation* create(CCArray* animationFrames, float delayPerUnit, unsigned int loops);

    bool init();
    bool initWithSpriteFrames(CCArray* spriteFrames, float delay = 0.0f);
    // Shares the frame objects; their units are added to the current total.
    bool initWithAnimationFrames(CCArray* animationFrames, float delayPerUnit, unsigned int loops);

    void addSpriteFrame(CCSpriteFrame* pFrame);
    void addSpriteFrameWithFileName(const char* pszFileName);
    void addSpriteFrameWithTexture(CCTexture2D* pobTexture, const CCRect& rect);

    // Shares the frame objects in a new array.
    virtual CCObject* copyWithZone(CCZone* pZone) override;

    virtual float getTotalDelayUnits();
    virtual float getDelayPerUnit();
    virtual void setDelayPerUnit(float fDelayPerUnit);
    // Seconds of one loop.
    virtual float getDuration();
    virtual CCArray* getFrames();
    // Does not recompute the total units.
    virtual void setFrames(CCArray* pFrames);
    virtual bool getRestoreOriginalFrame();
    virtual void setRestoreOriginalFrame(bool bRestoreOriginalFrame);
    virtual unsigned int getLoops();
    virtual void setLoops(unsigned int uLoops);

protected:
    float m_fTotalDelayUnits;
    float m_fDelayPerUnit;
    CCArray* m_pFrames;
    bool m_bRestoreOriginalFrame;
    unsigned int m_uLoops;
};

NS_CC_END

#endif
