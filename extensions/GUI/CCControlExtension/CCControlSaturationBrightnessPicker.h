#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSATURATIONBRIGHTNESSPICKER_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSATURATIONBRIGHTNESSPICKER_H

#include "GUI/CCControlExtension/CCControl.h"
#include "GUI/CCControlExtension/CCControlUtils.h"

namespace stage2d {
class CCSprite;
namespace extension {

// A dragger in a square: saturation across, brightness up. Its sprites live
// in the node given at initialisation.
class CCControlSaturationBrightnessPicker : public CCControl {
public:
    CCControlSaturationBrightnessPicker();
    virtual ~CCControlSaturationBrightnessPicker();

    static CCControlSaturationBrightnessPicker* create(CCNode* target, CCPoint pos);

    virtual float getSaturation() { return m_saturation; }
    virtual float getBrightness() { return m_brightness; }
    virtual CCSprite* getBackground() { return m_background; }
    virtual CCSprite* getOverlay() { return m_overlay; }
    virtual CCSprite* getShadow() { return m_shadow; }
    virtual CCSprite* getSlider() { return m_slider; }
    virtual CCPoint getStartPos() { return m_startPos; }
    virtual bool initWithTargetAndPos(CCNode* target, CCPoint pos);
    virtual void updateWithHSV(HSV hsv);
    virtual void updateDraggerWithHSV(HSV hsv);

    virtual void setEnabled(bool enabled) override;
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    // only the touches on the round part of its picture
    virtual bool hitTest(float x, float y) override;

    void updateSliderPosition(CCPoint sliderPosition);
    bool checkSliderPosition(CCPoint location);

    int getBoxPos() const { return boxPos; }
    int getBoxSize() const { return boxSize; }

protected:
    CCPoint centre();

    float m_saturation;
    float m_brightness;
    // retained: the target node may let go of them first
    CCSprite* m_background;
    CCSprite* m_overlay;
    CCSprite* m_shadow;
    CCSprite* m_slider;
    CCPoint m_startPos;
    int boxPos;
    int boxSize;
};

} // namespace extension
} // namespace stage2d

#endif
