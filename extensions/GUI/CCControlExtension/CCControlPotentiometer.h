/*
 * Declares a dial whose value is kept between two limits and whose drags are measured from one
 * touch location to the next. It holds its own references to the thumb and the timer until they
 * are replaced or it is destroyed. Initialisation must succeed before the dial takes touches,
 * since its hit area is centred on the timer.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLPOTENTIOMETER_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLPOTENTIOMETER_H

#include "GUI/CCControlExtension/CCControl.h"

namespace stage2d {
class CCSprite;
class CCProgressTimer;
namespace extension {

// A rotary value control: a track, a radial progress timer and a turning thumb.
class CCControlPotentiometer : public CCControl {
public:
    CCControlPotentiometer();
    virtual ~CCControlPotentiometer();

    // Returns nullptr when one of the images gives no sprite; the result is autoreleased, so the
    // caller must retain or parent it to keep it.
    static CCControlPotentiometer* create(const char* backgroundFile, const char* progressFile,
                                          const char* thumbFile);
    // Needs all three objects; it adds them as children and sets the range to 0 to 1.
    bool initWithTrackSprite_ProgressTimer_ThumbSprite(CCSprite* trackSprite, CCProgressTimer* progressTimer,
                                                       CCSprite* thumbSprite);

    // Clamps to the limits, keeps the current value on NaN, and notifies listeners.
    void setValue(float value);
    float getValue();
    // Ignores a non-finite limit; a valid one also moves the value, as does setMaximumValue.
    void setMinimumValue(float minimumValue);
    float getMinimumValue();
    void setMaximumValue(float maximumValue);
    float getMaximumValue();

    virtual void setEnabled(bool enabled) override;
    virtual bool isTouchInside(CCTouch* touch) override;
    // only the touches on its dial: round, about its progress timer
    virtual bool hitTest(float x, float y) override;
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

    virtual CCSprite* getThumbSprite() { return m_pThumbSprite; }
    virtual void setThumbSprite(CCSprite* sprite);
    virtual CCProgressTimer* getProgressTimer() { return m_pProgressTimer; }
    virtual void setProgressTimer(CCProgressTimer* timer);
    virtual CCPoint getPreviousLocation() { return m_tPreviousLocation; }
    // Changes the point from which the next move measures its angle.
    virtual void setPreviousLocation(CCPoint location) { m_tPreviousLocation = location; }

    float distanceBetweenPointAndPoint(CCPoint point1, CCPoint point2);
    // Degrees from the line B1-B2 to the line A1-A2.
    float angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(CCPoint beginLineA, CCPoint endLineA,
                                                                             CCPoint beginLineB, CCPoint endLineB);
    void potentiometerBegan(CCPoint location);
    void potentiometerMoved(CCPoint location);
    // The location is not used; only the thumb's colour and the selected state are reset.
    void potentiometerEnded(CCPoint location);

protected:
    // Ends a drag that was cut short, and does nothing if none is running.
    virtual void forgetTouch() override;

    CCSprite* m_pThumbSprite;
    CCProgressTimer* m_pProgressTimer;
    CCPoint m_tPreviousLocation;
    float m_fValue;
    float m_fMinimumValue;
    float m_fMaximumValue;
};

} // namespace extension
} // namespace stage2d

#endif
