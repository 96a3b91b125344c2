#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLCOLOURPICKER_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLCOLOURPICKER_H

#include "GUI/CCControlExtension/CCControl.h"
#include "GUI/CCControlExtension/CCControlHuePicker.h"
#include "GUI/CCControlExtension/CCControlSaturationBrightnessPicker.h"
#include "GUI/CCControlExtension/CCControlUtils.h"

namespace stage2d {
class CCSprite;
namespace extension {

// Picks a colour in HSV space through a hue ring and a saturation-brightness
// square; the picked colour is the layer's colour.
class CCControlColourPicker : public CCControl {
public:
    CCControlColourPicker();
    virtual ~CCControlColourPicker();

    static CCControlColourPicker* create();
    virtual bool init() override;

    virtual void setColor(const ccColor3B& colorValue) override;
    virtual void setEnabled(bool bEnabled) override;
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    // only the touches on its panel, which is drawn round its position
    virtual bool hitTest(float x, float y) override;

    virtual CCControlSaturationBrightnessPicker* getcolourPicker() { return m_colourPicker; }
    virtual void setcolourPicker(CCControlSaturationBrightnessPicker* picker);
    virtual CCControlHuePicker* getHuePicker() { return m_huePicker; }
    virtual void setHuePicker(CCControlHuePicker* picker);
    virtual CCSprite* getBackground() { return m_background; }
    virtual void setBackground(CCSprite* sprite);

    void hueSliderValueChanged(CCObject* sender, CCControlEvent controlEvent);
    void colourSliderValueChanged(CCObject* sender, CCControlEvent controlEvent);

    const HSV& getHSV() const { return m_hsv; }

protected:
    void updateControlPicker();
    void updateHueAndControlPicker();
    void showPickedColour();

    HSV m_hsv;
    CCControlSaturationBrightnessPicker* m_colourPicker;
    CCControlHuePicker* m_huePicker;
    CCSprite* m_background;
};

} // namespace extension
} // namespace stage2d

#endif
