#ifndef STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCTRANSITIONPROGRESS_H
#define STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCTRANSITIONPROGRESS_H

#include "layers_scenes_transitions_nodes/CCTransition.h"

NS_CC_BEGIN

class CCProgressTimer;
class CCRenderTexture;

// Captures one scene once, as it enters, and wipes the picture away (or in)
// through a progress timer over the other, live scene.
class CC_DLL CCTransitionProgress : public CCTransitionScene {
public:
    CCTransitionProgress();

    static CCTransitionProgress* create(float t, CCScene* scene);

    virtual void onEnter() override;
    virtual void onExit() override;

    // The timer's tag among the transition's children.
    static const int kTimerTag = 0xc001;

protected:
    virtual void sceneOrder() override;
    // Null here: only the subclasses know their timer.
    virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture);
    virtual void setupTransition();

    // A timer over the captured picture, centred on the window.
    CCProgressTimer* timerForPicture(CCRenderTexture* texture);

    float m_fTo;
    float m_fFrom;
    CCScene* m_pSceneToBeModified; // one of the two scenes, held by them
};

class CC_DLL CCTransitionProgressRadialCCW : public CCTransitionProgress {
public:
    static CCTransitionProgressRadialCCW* create(float t, CCScene* scene);

protected:
    virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
};

class CC_DLL CCTransitionProgressRadialCW : public CCTransitionProgress {
public:
    static CCTransitionProgressRadialCW* create(float t, CCScene* scene);

protected:
    virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
};

class CC_DLL CCTransitionProgressHorizontal : public CCTransitionProgress {
public:
    static CCTransitionProgressHorizontal* create(float t, CCScene* scene);

protected:
    virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
};

class CC_DLL CCTransitionProgressVertical : public CCTransitionProgress {
public:
    static CCTransitionProgressVertical* create(float t, CCScene* scene);

protected:
    virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
};

// The captured in scene grows from the centre over the live out scene.
class CC_DLL CCTransitionProgressInOut : public CCTransitionProgress {
public:
    static CCTransitionProgressInOut* create(float t, CCScene* scene);

protected:
    virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
    virtual void sceneOrder() override;
    virtual void setupTransition() override;
};

class CC_DLL CCTransitionProgressOutIn : public CCTransitionProgress {
public:
    static CCTransitionProgressOutIn* create(float t, CCScene* scene);

protected:
    virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
};

NS_CC_END

#endif
