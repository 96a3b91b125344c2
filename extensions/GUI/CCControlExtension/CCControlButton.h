/*
 * Declares a control that keeps its look per state and derives everything on show from it. The
 * per-state setters fill four tables, and needsLayout copies the entries for the current state
 * into the "current" fields, which the plain getters return. Sizing follows either the title with
 * its margins or a preferred size. The protected fields are shared by layout, state changes and
 * touch handling, so a subclass that writes them should run needsLayout afterwards for the change
 * to show.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLBUTTON_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLBUTTON_H

#include <string>

#include "GUI/CCControlExtension/CCControl.h"

namespace stage2d {

class CCDictionary;
class CCSpriteFrame;
class CCString;

namespace extension {

class CCScale9Sprite;

// Tag of the running zoom action, so a new press can stop it.
const int kZoomActionTag = static_cast<int>(0xCCCB0001u);

// A push button: a title label over a nine-slice background, each kept per
// control state (a state without its own falls back to Normal's). The
// background grows to the title plus margins, or to a preferred size. It
// zooms while pressed, turns touches into control events, and passes every
// phase on to the layer's own (script) touch handlers.
class CCControlButton : public CCControl {
public:
    CCControlButton();
    virtual ~CCControlButton();

    static CCControlButton* create();
    static CCControlButton* create(CCNode* label, CCScale9Sprite* backgroundSprite);
    static CCControlButton* create(std::string title, const char* fontName, float fontSize);
    static CCControlButton* create(CCScale9Sprite* sprite);

    virtual bool init() override;
    virtual void needsLayout() override;

    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

    virtual GLubyte getOpacity() override;
    virtual void setOpacity(GLubyte var) override;
    virtual const ccColor3B& getColor() override;
    virtual void setColor(const ccColor3B& color) override;

    virtual void setEnabled(bool enabled) override;
    virtual void setSelected(bool enabled) override;
    virtual void setHighlighted(bool enabled) override;

    virtual CCString* getCurrentTitle() { return m_currentTitle; }
    virtual const ccColor3B& getCurrentTitleColor() { return m_currentTitleColor; }
    virtual CCNode* getTitleLabel() { return m_titleLabel; }
    // Only swaps the reference that is held. The next layout replaces it with the state's table
    // entry, so a lasting change goes through setTitleLabelForState.
    virtual void setTitleLabel(CCNode* label);
    virtual CCScale9Sprite* getBackgroundSprite() { return m_backgroundSprite; }
    virtual void setBackgroundSprite(CCScale9Sprite* sprite);
    virtual CCSize getPreferredSize() { return m_preferredSize; }
    virtual void setPreferredSize(CCSize size);
    virtual bool getZoomOnTouchDown() { return m_zoomOnTouchDown; }
    // Read by setHighlighted at its next call; setting it starts or stops no zoom by itself.
    virtual void setZoomOnTouchDown(bool var) { m_zoomOnTouchDown = var; }
    virtual CCPoint getLabelAnchorPoint() { return m_labelAnchorPoint; }
    virtual void setLabelAnchorPoint(CCPoint var);
    virtual CCDictionary* getTitleDispatchTable() { return m_titleDispatchTable; }
    virtual void setTitleDispatchTable(CCDictionary* var);
    virtual CCDictionary* getTitleColorDispatchTable() { return m_titleColorDispatchTable; }
    virtual void setTitleColorDispatchTable(CCDictionary* var);
    virtual CCDictionary* getTitleLabelDispatchTable() { return m_titleLabelDispatchTable; }
    virtual void setTitleLabelDispatchTable(CCDictionary* var);
    virtual CCDictionary* getBackgroundSpriteDispatchTable() { return m_backgroundSpriteDispatchTable; }
    virtual void setBackgroundSpriteDispatchTable(CCDictionary* var);
    virtual int getVerticalMargin() { return m_marginV; }
    // Returns the horizontal margin, the first argument of setMargins.
    virtual int getHorizontalOrigin() { return m_marginH; }
    virtual void setMargins(int marginH, int marginV);

    // The label must be both a CCLabelProtocol and a CCRGBAProtocol.
    virtual bool initWithLabelAndBackgroundSprite(CCNode* label, CCScale9Sprite* backgroundSprite);
    virtual bool initWithTitleAndFontNameAndFontSize(std::string title, const char* fontName, float fontSize);
    virtual bool initWithBackgroundSprite(CCScale9Sprite* sprite);

    virtual CCString* getTitleForState(CCControlState state);
    virtual void setTitleForState(CCString* title, CCControlState state);
    // Falls back to Normal's colour, and to white when Normal has none.
    virtual const ccColor3B getTitleColorForState(CCControlState state);
    virtual void setTitleColorForState(ccColor3B color, CCControlState state);
    virtual CCNode* getTitleLabelForState(CCControlState state);
    virtual void setTitleLabelForState(CCNode* label, CCControlState state);
    virtual void setTitleTTFForState(const char* fntFile, CCControlState state);
    virtual const char* getTitleTTFForState(CCControlState state);
    virtual void setTitleTTFSizeForState(float size, CCControlState state);
    virtual float getTitleTTFSizeForState(CCControlState state);
    virtual void setTitleBMFontForState(const char* fntFile, CCControlState state);
    virtual const char* getTitleBMFontForState(CCControlState state);
    virtual CCScale9Sprite* getBackgroundSpriteForState(CCControlState state);
    virtual void setBackgroundSpriteForState(CCScale9Sprite* sprite, CCControlState state);
    virtual void setBackgroundSpriteFrameForState(CCSpriteFrame* spriteFrame, CCControlState state);

    // setPreferredSize writes the same flag, so whichever of the two is called last decides how
    // the background is sized.
    void setAdjustBackgroundImage(bool adjustBackgroundImage);
    bool doesAdjustBackgroundImage();

    // True from the press until the touch ends, is cancelled or is forgotten. It stays true while
    // the finger is dragged outside, when the highlight is already off.
    bool isPushed() const { return m_isPushed; }

protected:
    virtual void forgetTouch() override;

    // This and the two node pointers below are retained, and belong to the state that was last
    // laid out.
    CCString* m_currentTitle;
    ccColor3B m_currentTitleColor;
    bool m_doesAdjustBackgroundImage;
    CCNode* m_titleLabel;
    CCScale9Sprite* m_backgroundSprite;
    // Zero both ways means that no size was asked for.
    CCSize m_preferredSize;
    bool m_zoomOnTouchDown;
    CCPoint m_labelAnchorPoint;
    bool m_isPushed;
    // Turned on once the base init has succeeded and not turned off again; needsLayout does
    // nothing before that.
    bool m_bParentInited;
    // Keyed by the state value as an int. The tables hold CCString, CCColor3bObject, CCNode and
    // CCScale9Sprite objects in this order, and the getters cast without a check, so a table
    // handed in through a setter must hold the same types.
    CCDictionary* m_titleDispatchTable;
    CCDictionary* m_titleColorDispatchTable;
    CCDictionary* m_titleLabelDispatchTable;
    CCDictionary* m_backgroundSpriteDispatchTable;
    // Margins count on each side of the title, so the background grows by twice these values.
    int m_marginV;
    int m_marginH;
};

} // namespace extension
} // namespace stage2d

#endif
