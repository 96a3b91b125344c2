/*
 * Declares a control that holds a number between two limits and lets a finger drag it. The touch
 * overrides feed the three slider steps, began, moved and ended, which all set the value through
 * setValue. Two pairs of limits work side by side: one fixes the scale that is drawn, the other
 * narrows what a touch may pick on that scale.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSLIDER_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSLIDER_H

#include "GUI/CCControlExtension/CCControl.h"

namespace stage2d {
class CCSprite;
namespace extension {

// A horizontal slider: a thumb over a progress bar over a background.
class CCControlSlider : public CCControl {
public:
    CCControlSlider();
    virtual ~CCControlSlider();

    static CCControlSlider* create(const char* bgFile, const char* progressFile, const char* thumbFile);
    static CCControlSlider* create(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite);

    virtual void setEnabled(bool enabled) override;
    virtual void needsLayout() override;
    virtual bool isTouchInside(CCTouch* touch) override;
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

    virtual float getValue() { return m_value; }
    // Clamps to the minimum and maximum, and notifies on each call.
    virtual void setValue(float value);
    virtual float getMinimumValue() { return m_minimumValue; }
    virtual void setMinimumValue(float value);
    virtual float getMaximumValue() { return m_maximumValue; }
    virtual void setMaximumValue(float value);
    virtual float getMinimumAllowedValue() { return m_minimumAllowedValue; }
    virtual void setMinimumAllowedValue(float value);
    virtual float getMaximumAllowedValue() { return m_maximumAllowedValue; }
    virtual void setMaximumAllowedValue(float value);
    virtual CCSprite* getThumbSprite() { return m_thumbSprite; }
    virtual void setThumbSprite(CCSprite* sprite);
    virtual CCSprite* getProgressSprite() { return m_progressSprite; }
    virtual void setProgressSprite(CCSprite* sprite);
    virtual CCSprite* getBackgroundSprite() { return m_backgroundSprite; }
    virtual void setBackgroundSprite(CCSprite* sprite);
    virtual bool initWithSprites(CCSprite* backgroundSprite, CCSprite* progressSprite, CCSprite* thumbSprite);

    // The touch in node space, x held on the background.
    CCPoint locationFromTouch(CCTouch* touch);
    void sliderBegan(CCPoint location);
    void sliderMoved(CCPoint location);
    // The argument is not used; the thumb's own position decides the last value.
    void sliderEnded(CCPoint location);

protected:
    // Drops the pressed look without sending an event, and does nothing when no touch has selected
    // the slider.
    virtual void forgetTouch() override;

    float valueForLocation(CCPoint location);

    // Changed through setValue, so that it stays within the limits and the picture follows.
    float m_value;
    float m_minimumValue;
    float m_maximumValue;
    // Bounds for touches alone; setting the minimum or maximum overwrites the matching one.
    float m_minimumAllowedValue;
    float m_maximumAllowedValue;
    // Each sprite setter holds a reference of its own, given back in the destructor. Null until
    // set, which the methods that use these check for.
    CCSprite* m_thumbSprite;
    CCSprite* m_progressSprite;
    CCSprite* m_backgroundSprite;
};

} // namespace extension
} // namespace stage2d

#endif
