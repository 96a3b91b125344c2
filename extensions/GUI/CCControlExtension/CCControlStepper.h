/*
 * Declares a two-button control that steps a number between limits, by tap or by holding. The
 * touch methods record which half is pressed, and the timer method update reads that record to
 * repeat the step. The limits are kept in order by refusing a bad one, so two calls that move both
 * limits must come in an order that never crosses them.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSTEPPER_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSTEPPER_H

#include "GUI/CCControlExtension/CCControl.h"

namespace stage2d {
class CCSprite;
class CCLabelTTF;
namespace extension {

// The half that the finger is on and that can still step. None also stands for a half whose limit
// is reached.
typedef enum {
    kCCControlStepperPartMinus,
    kCCControlStepperPartPlus,
    kCCControlStepperPartNone,
} CCControlStepperPart;

// A minus/plus pair that steps a number, repeating while held.
class CCControlStepper : public CCControl {
public:
    CCControlStepper();
    virtual ~CCControlStepper();

    static CCControlStepper* create(CCSprite* minusSprite, CCSprite* plusSprite);
    bool initWithMinusSpriteAndPlusSprite(CCSprite* minusSprite, CCSprite* plusSprite);

    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

    virtual void setWraps(bool wraps);
    virtual void setMinimumValue(double minimumValue);
    virtual void setMaximumValue(double maximumValue);
    virtual void setValue(double value);
    virtual double getValue();
    virtual void setStepValue(double stepValue);
    // Stores, clamps or wraps in the same way whatever send is; the flag only governs the event.
    virtual void setValueWithSendingEvent(double value, bool send);
    virtual bool isContinuous();
    virtual CCSprite* getMinusSprite() { return m_pMinusSprite; }
    virtual void setMinusSprite(CCSprite* sprite);
    virtual CCSprite* getPlusSprite() { return m_pPlusSprite; }
    virtual void setPlusSprite(CCSprite* sprite);
    virtual CCLabelTTF* getMinusLabel() { return m_pMinusLabel; }
    virtual void setMinusLabel(CCLabelTTF* label);
    virtual CCLabelTTF* getPlusLabel() { return m_pPlusLabel; }
    virtual void setPlusLabel(CCLabelTTF* label);

    void updateLayoutUsingTouchLocation(CCPoint location);
    void startAutorepeat();
    void stopAutorepeat();
    // Runs on the timer set by startAutorepeat, at a fixed interval, so dt is not used.
    void update(float dt) override;

    // Read-only views for callers that need the state.
    bool getWraps() const { return m_bWraps; }
    double getMinimumValue() const { return m_dMinimumValue; }
    double getMaximumValue() const { return m_dMaximumValue; }
    double getStepValue() const { return m_dStepValue; }
    int getTouchedPart() const { return m_eTouchedPart; }

protected:
    // Stops the repeat and clears the press without a last step.
    virtual void forgetTouch() override;

    // Sprites and labels are each held by a reference from their setter, given back in the
    // destructor.
    CCSprite* m_pMinusSprite;
    CCSprite* m_pPlusSprite;
    CCLabelTTF* m_pMinusLabel;
    CCLabelTTF* m_pPlusLabel;
    double m_dValue;
    bool m_bContinuous;
    bool m_bAutorepeat;
    bool m_bWraps;
    double m_dMinimumValue;
    double m_dMaximumValue;
    double m_dStepValue;
    // Whether the last touch position was inside; tells a return from a move within.
    bool m_bTouchInsideFlag;
    CCControlStepperPart m_eTouchedPart;
    // Ticks since the repeat started, from -1; sets the pace of the steps.
    int m_nAutorepeatCount;
};

} // namespace extension
} // namespace stage2d

#endif
