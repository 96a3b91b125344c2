#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROL_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROL_H

#include <map>

#include "GUI/CCControlExtension/CCInvocation.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"

namespace stage2d {

class CCArray;
class CCDictionary;
class CCTouch;

namespace extension {

enum {
    CCControlEventTouchDown = 1 << 0,
    CCControlEventTouchDragInside = 1 << 1,
    CCControlEventTouchDragOutside = 1 << 2,
    CCControlEventTouchDragEnter = 1 << 3,
    CCControlEventTouchDragExit = 1 << 4,
    CCControlEventTouchUpInside = 1 << 5,
    CCControlEventTouchUpOutside = 1 << 6,
    CCControlEventTouchCancel = 1 << 7,
    CCControlEventValueChanged = 1 << 8,
};

typedef unsigned int CCControlState;
enum {
    CCControlStateNormal = 1 << 0,
    CCControlStateHighlighted = 1 << 1,
    CCControlStateDisabled = 1 << 2,
    CCControlStateSelected = 1 << 3,
};

const int kControlEventTotalNumber = 9;

// The base of every control: a touch-taking coloured layer with a state
// that sends control events to target-action entries (one list per event)
// and to script handlers (one per event mask, matched exactly).
//
// A control is found as a touch target by the node-level touch search from
// construction on; the enabled flag takes no part in that.
class CCControl : public CCLayerRGBA {
public:
    CCControl();
    virtual ~CCControl();

    static CCControl* create();

    virtual bool init() override;
    virtual void onEnter() override;
    virtual void onExit() override;
    virtual void registerWithTouchDispatcher() override;
    virtual void setOpacityModifyRGB(bool bOpacityModifyRGB) override;
    virtual bool isOpacityModifyRGB() override;

    virtual CCControlState getState() { return m_eState; }
    virtual void setEnabled(bool bEnabled);
    virtual bool isEnabled();
    virtual void setSelected(bool bSelected);
    virtual bool isSelected();
    virtual void setHighlighted(bool bHighlighted);
    virtual bool isHighlighted();
    // Nothing here; controls lay themselves out.
    virtual void needsLayout();

    virtual void sendActionsForControlEvents(CCControlEvent controlEvents);
    virtual void addTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                     CCControlEvent controlEvents);
    virtual void removeTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                        CCControlEvent controlEvents);
    // In the control's own node space.
    virtual CCPoint getTouchLocation(CCTouch* touch);
    // Whether the touch lies in the control's bounding box.
    virtual bool isTouchInside(CCTouch* touch);

    void addTargetWithActionForControlEvent(CCObject* target, SEL_CCControlHandler action,
                                            CCControlEvent controlEvent);
    // One entry per event of the mask; each keeps its target alive until it
    // is removed or the control goes.
    void addRetainedTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                     CCControlEvent controlEvents);
    void removeTargetWithActionForControlEvent(CCObject* target, SEL_CCControlHandler action,
                                               CCControlEvent controlEvent);
    // The list of one event value, made (empty) when missing.
    CCArray* dispatchListforControlEvent(CCControlEvent controlEvent);
    bool hasVisibleParents();

    // One script handler id per event mask, owned by the control: an id that
    // is replaced or removed, and every id left when the control goes, is
    // handed back to the script engine.
    void addHandleOfControlEvent(int nFunID, CCControlEvent controlEvent);
    void removeHandleOfControlEvent(CCControlEvent controlEvent);
    int getHandleOfControlEvent(CCControlEvent controlEvent);

    bool getSwallowsTouches() const { return m_bSwallowsTouches; }
    void setSwallowsTouches(bool value) { m_bSwallowsTouches = value; }

protected:
    // What a touch left behind (a pushed look, a grey thumb, a repeat) is
    // cleared, as if the touch had ended without effect: on a cancel, and
    // when the control leaves the tree mid-touch, so that it answers the
    // next touch afresh.
    virtual void forgetTouch() {}

    // On the running stage, itself and every parent visible.
    bool isShownOnStage();
    // A touch begins here: what it may do later is judged against the
    // control as it is now.
    void touchBegins();
    // Whether the touch held still acts: false, the touch forgotten, once
    // the control was disabled, hidden (itself or a parent) or taken off
    // the stage since it began (enabled and shown then), by a handler of
    // its own or by the game. Looked at as each phase comes and after each
    // event the control sends during the touch, so that a handler's deed
    // holds for the rest of the touch.
    bool touchActs();
    // The touch ended or was cancelled.
    void touchEnds() { m_bTouchHeld = false; }

    bool m_bIsOpacityModifyRGB;
    bool m_bSwallowsTouches;
    CCControlState m_eState;
    bool m_bEnabled;
    bool m_bSelected;
    bool m_bHighlighted;
    CCDictionary* m_pDispatchTable;
    std::map<int, int> m_mapHandleOfControlEvent;
    // a touch began here and was neither ended nor forgotten since
    bool m_bTouchHeld;
    // the control was enabled, and shown on the stage, as that touch began
    bool m_bEnabledAtTouch;
    bool m_bShownAtTouch;

private:
    void releaseScriptHandlers();
    void addTargetsForControlEvents(CCObject* target, SEL_CCControlHandler action, CCControlEvent controlEvents,
                                    bool retainTarget);
};

} // namespace extension
} // namespace stage2d

#endif
