#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLHUEPICKER_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLHUEPICKER_H

#include "GUI/CCControlExtension/CCControl.h"

namespace stage2d {
class CCSprite;
namespace extension {

// A slider running around a hue ring. Its sprites live in the node given at
// initialisation (the colour picker's batch node), not in the picker.
class CCControlHuePicker : public CCControl {
public:
    CCControlHuePicker();
    virtual ~CCControlHuePicker();

    static CCControlHuePicker* create(CCNode* target, CCPoint pos);

    virtual float getHue() { return m_hue; }
    virtual void setHue(float hueValue);
    virtual float getHuePercentage() { return m_huePercentage; }
    virtual void setHuePercentage(float hueValueInPercent);
    virtual CCSprite* getBackground() { return m_background; }
    virtual void setBackground(CCSprite* sprite);
    virtual CCSprite* getSlider() { return m_slider; }
    virtual void setSlider(CCSprite* sprite);
    virtual CCPoint getStartPos() { return m_startPos; }
    virtual bool initWithTargetAndPos(CCNode* target, CCPoint pos);

    virtual void setEnabled(bool enabled) override;
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    // only the touches on its ring's picture
    virtual bool hitTest(float x, float y) override;

    void updateSliderPosition(CCPoint location);
    bool checkSliderPosition(CCPoint location);

protected:
    CCPoint ringCentre();

    float m_hue;
    float m_huePercentage;
    CCSprite* m_background;
    CCSprite* m_slider;
    CCPoint m_startPos;
};

} // namespace extension
} // namespace stage2d

#endif
