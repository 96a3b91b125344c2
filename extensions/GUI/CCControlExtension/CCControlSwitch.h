/*
 * Declares an on/off switch in two parts: a control that takes the touches and holds the state,
 * and a sprite that holds the images, labels and slider position. The control reaches the sprite
 * through one pointer, which getSwitchSprite also gives to outside code. The sprite is a tween
 * delegate as well, so an action can feed it values step by step. Both are built in two stages, a
 * constructor without arguments and then initWithMaskSprite.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSWITCH_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLSWITCH_H

#include "GUI/CCControlExtension/CCControl.h"
#include "actions/CCActionTween.h"
#include "sprite_nodes/CCSprite.h"

namespace stage2d {
// Only pointers to these two classes are used here, so code that calls into a label or texture
// includes its header itself.
class CCLabelTTF;
class CCTexture2D;
namespace extension {

// The switch's look: on and off sprites side by side, slid under a thumb and
// drawn through the mask's alpha.
class CCControlSwitchSprite : public CCSprite, public CCActionTweenDelegate {
public:
    CCControlSwitchSprite();
    virtual ~CCControlSwitchSprite();

    // The constructor takes no parts, so they come from here or from the setters below.
    bool initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite, CCSprite* thumbSprite,
                            CCLabelTTF* onLabel, CCLabelTTF* offLabel);
    void needsLayout();

    virtual void draw() override;
    // Called by a running CCActionTween at each step: value is the interpolated number, key the
    // name the action was made with.
    virtual void updateTweenAction(float value, const char* key) override;

    float getSliderXPosition() const { return m_fSliderXPosition; }
    void setSliderXPosition(float sliderXPosition);

    // The two end positions are plain stores: changing one leaves m_fSliderXPosition as it was and
    // runs no layout.
    virtual float getOnPosition() { return m_fOnPosition; }
    virtual void setOnPosition(float v) { m_fOnPosition = v; }
    virtual float getOffPosition() { return m_fOffPosition; }
    virtual void setOffPosition(float v) { m_fOffPosition = v; }
    virtual CCTexture2D* getMaskTexture() { return m_pMaskTexture; }
    virtual void setMaskTexture(CCTexture2D* texture);
    virtual unsigned int getTextureLocation() { return m_uTextureLocation; }
    virtual void setTextureLocation(unsigned int v) { m_uTextureLocation = v; }
    virtual unsigned int getMaskLocation() { return m_uMaskLocation; }
    virtual void setMaskLocation(unsigned int v) { m_uMaskLocation = v; }
    // The part getters hand out the held pointer without retaining it, so a caller that needs a
    // part beyond the sprite's life must retain it.
    virtual CCSprite* getOnSprite() { return m_pOnSprite; }
    virtual void setOnSprite(CCSprite* sprite);
    virtual CCSprite* getOffSprite() { return m_pOffSprite; }
    virtual void setOffSprite(CCSprite* sprite);
    virtual CCSprite* getThumbSprite() { return m_ThumbSprite; }
    virtual void setThumbSprite(CCSprite* sprite);
    virtual CCLabelTTF* getOnLabel() { return m_pOnLabel; }
    virtual void setOnLabel(CCLabelTTF* label);
    virtual CCLabelTTF* getOffLabel() { return m_pOffLabel; }
    virtual void setOffLabel(CCLabelTTF* label);

protected:
    float m_fSliderXPosition;
    float m_fOnPosition;
    float m_fOffPosition;
    // These are raw pointers: a reference taken on one of them has to be given back by hand.
    CCTexture2D* m_pMaskTexture;
    unsigned int m_uTextureLocation;
    unsigned int m_uMaskLocation;
    CCSprite* m_pOnSprite;
    CCSprite* m_pOffSprite;
    CCSprite* m_ThumbSprite;
    CCLabelTTF* m_pOnLabel;
    CCLabelTTF* m_pOffLabel;
};

// An on/off switch, toggled by a tap or dragged across.
class CCControlSwitch : public CCControl {
public:
    CCControlSwitch();
    virtual ~CCControlSwitch();

    static CCControlSwitch* create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                   CCSprite* thumbSprite);
    static CCControlSwitch* create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                   CCSprite* thumbSprite, CCLabelTTF* onLabel, CCLabelTTF* offLabel);
    bool initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite, CCSprite* thumbSprite);
    bool initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite, CCSprite* thumbSprite,
                            CCLabelTTF* onLabel, CCLabelTTF* offLabel);

    // This form does not say whether the change is animated; where that matters, use the one with
    // two arguments.
    void setOn(bool isOn);
    void setOn(bool isOn, bool animated);
    // Reads the stored state, not the thumb's position, so the two can differ while the thumb
    // slides.
    bool isOn() const { return m_bOn; }
    bool hasMoved() const { return m_bMoved; }
    CCControlSwitchSprite* getSwitchSprite() const { return m_pSwitchSprite; }

    virtual void setEnabled(bool enabled) override;
    CCPoint locationFromTouch(CCTouch* touch);

    // In the engine's targeted dispatch a true result claims the touch, and only then do the
    // moved, ended and cancelled calls follow.
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;
    // The thumb's slide stops with the actions: it rests where the state
    // puts it, not half way.
    virtual void cleanup() override;

protected:
    void touchFinished(CCTouch* pTouch);
    // Left mid-touch: the thumb as at rest, where the state puts it.
    virtual void forgetTouch() override;

    CCControlSwitchSprite* m_pSwitchSprite;
    // These fields have no initialisers here, so the constructor must set them before they are
    // read.
    float m_fInitialTouchXPosition;
    bool m_bMoved;
    bool m_bOn;
    // a touch began and has not finished
    bool m_bTracking;
};

} // namespace extension
} // namespace stage2d

#endif
