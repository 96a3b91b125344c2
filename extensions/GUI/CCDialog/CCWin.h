#ifndef STAGE2D_EXTENSIONS_GUI_CCDIALOG_CCWIN_H
#define STAGE2D_EXTENSIONS_GUI_CCDIALOG_CCWIN_H

#include "layers_scenes_transitions_nodes/CCLayer.h"

namespace stage2d {

class CCTouch;

namespace extension {

// The layer behind dialog windows: a touch target that swallows the touches
// it is handed, placed by its anchor point; its content is its children.
class CCWin : public CCLayer {
public:
    CCWin();
    virtual ~CCWin();

    static CCWin* create();

    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;

    // Whether the touch falls in the window's bounding box (in its parent's
    // space); false for a window without a parent.
    virtual bool isTouchInside(CCTouch* pTouch);

    void setEnabled(bool enabled) { m_bEnabled = enabled; }
    bool isEnabled() const { return m_bEnabled; }

    // False when any ancestor is hidden.
    bool hasVisibleParents();

private:
    bool m_bEnabled;
};

} // namespace extension
} // namespace stage2d

#endif
