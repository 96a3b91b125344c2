#ifndef MOBILEGAME_GAME_LINUX_ROOTVIEWCONTROLLER_H
#define MOBILEGAME_GAME_LINUX_ROOTVIEWCONTROLLER_H

#include "cocoa/CCObject.h"

namespace stage2d {
class EAGLView;
}

// Holds the GL view, full screen, and keeps the interface in portrait.
class RootViewController : public stage2d::CCObject {
public:
    // Interface orientations and their mask bits.
    enum { kOrientationPortrait = 1, kOrientationMaskPortrait = 1 << kOrientationPortrait };

    static RootViewController* create();
    virtual ~RootViewController();

    // Retained.
    void setView(stage2d::EAGLView* pView);
    stage2d::EAGLView* getView() const { return m_pView; }
    void setWantsFullScreenLayout(bool bFullScreen) { m_bFullScreen = bFullScreen; }
    bool wantsFullScreenLayout() const { return m_bFullScreen; }

    // Portrait only, and never turned.
    bool shouldAutorotateToInterfaceOrientation(int orientation) const
    {
        return orientation == kOrientationPortrait;
    }
    unsigned int supportedInterfaceOrientations() const { return kOrientationMaskPortrait; }
    bool shouldAutorotate() const { return false; }

private:
    RootViewController() {}

    stage2d::EAGLView* m_pView = nullptr;
    bool m_bFullScreen = false;
};

#endif
