#ifndef STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCTRANSITION_H
#define STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCTRANSITION_H

#include "ccTypes.h"
#include "layers_scenes_transitions_nodes/CCScene.h"

NS_CC_BEGIN

class CCAction;
class CCActionInterval;
class CCArray;
class CCNode;

// The action an eased transition runs, possibly wrapped in an ease.
class CC_DLL CCTransitionEaseScene {
public:
    virtual ~CCTransitionEaseScene() {}
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) = 0;
};

typedef enum {
    kCCTransitionOrientationLeftOver = 0,
    kCCTransitionOrientationRightOver = 1,
    kCCTransitionOrientationUpOver = 0,
    kCCTransitionOrientationDownOver = 1,
} tOrientation;

// A scene that stands in for the incoming scene while the running one
// leaves. It enters and exits both scenes itself (the director leaves them
// alone while it runs), keeps touches off, and once its actions call finish
// it has the director replace it with the incoming scene on the next tick.
// It runs once: a switch the director is asked for while it is on stage
// first brings it to its end (bringToEnd), and it goes with the stage to its
// in scene, cleaning up the scenes it showed that leave for good with it.
class CC_DLL CCTransitionScene : public CCScene {
public:
    CCTransitionScene();
    virtual ~CCTransitionScene();

    // Null when the in scene is null, is the running scene, is a transition
    // that started already, or init fails. An in scene that is a transition
    // plays inside this one, from an empty stage of its own, and comes to its
    // end when this one does (its own end waits for this one's); the stage
    // is then its in scene's.
    static CCTransitionScene* create(float t, CCScene* scene);

    virtual bool initWithDuration(float t, CCScene* scene);
    virtual void sceneOrder();

    virtual void draw() override;
    virtual void onEnter() override;
    virtual void onExit() override;
    virtual void cleanup() override;

    // Sets both scenes as they stay and has the director switch to the in
    // scene on the next tick; nothing once the transition handed over.
    void finish();
    void hideOutShowIn();

    CCScene* getInScene() const { return m_pInScene; }
    CCScene* getOutScene() const { return m_pOutScene; }
    float getDuration() const { return m_fDuration; }
    bool isInSceneOnTop() const { return m_bIsInSceneOnTop; }

    // ---- the director's side
    // It entered the stage once.
    bool isStarted() const { return m_bStarted; }
    // Before it starts: the scene leaving the stage becomes its out scene,
    // whatever scene ran when it was made (a transition, or one that left
    // since); null, an empty stage: an empty scene.
    void takeStageFrom(CCScene* pLeaving);
    // Ends it where it stands, as its own end would: the actions it runs on
    // the two scenes stop, both stand as finish sets them, shown and with
    // their grids off, and the stage is the in scene's. Nothing once it
    // handed over.
    void bringToEnd();

protected:
    void setNewScene(float dt);
    // An empty scene of its own as the out scene; false when none is made.
    bool takeEmptyStage();
    // Runs one of its actions on one of the two scenes (a null action is
    // left out); one still running when it ends is stopped.
    void runOnScene(CCScene* pScene, CCAction* pAction);
    // The scenes' position, scale, rotation, camera and visibility at the end.
    void restScenes();
    void stopSceneActions();

    CCScene* m_pInScene;
    CCScene* m_pOutScene;
    float m_fDuration;
    bool m_bIsInSceneOnTop;
    bool m_bStarted;
    bool m_bHandedOver;
    // the in scene of another transition: it never hands over itself
    bool m_bNested;
    // its out scene is an empty one of its own, entered and exited with it
    bool m_bEmptyStage;
    // what runOnScene started; null until then, and once stopped
    CCArray* m_pSceneActions;
};

class CC_DLL CCTransitionSceneOriented : public CCTransitionScene {
public:
    CCTransitionSceneOriented();
    virtual ~CCTransitionSceneOriented();

    static CCTransitionSceneOriented* create(float t, CCScene* scene, tOrientation orientation);

    using CCTransitionScene::initWithDuration;
    virtual bool initWithDuration(float t, CCScene* scene, tOrientation orientation);

    tOrientation getOrientation() const { return m_eOrientation; }

protected:
    tOrientation m_eOrientation;
};

// The in scene spins in from tiny while the out scene spins away.
class CC_DLL CCTransitionRotoZoom : public CCTransitionScene {
public:
    static CCTransitionRotoZoom* create(float t, CCScene* scene);
    virtual void onEnter() override;
};

// The out scene shrinks and jumps away; the in scene jumps in and grows.
class CC_DLL CCTransitionJumpZoom : public CCTransitionScene {
public:
    static CCTransitionJumpZoom* create(float t, CCScene* scene);
    virtual void onEnter() override;
};

// The in scene moves in from the left over the still out scene.
class CC_DLL CCTransitionMoveInL : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionMoveInL* create(float t, CCScene* scene);

    virtual void initScenes();
    virtual CCActionInterval* action();
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
    virtual void onEnter() override;
};

class CC_DLL CCTransitionMoveInR : public CCTransitionMoveInL {
public:
    static CCTransitionMoveInR* create(float t, CCScene* scene);
    virtual void initScenes() override;
};

class CC_DLL CCTransitionMoveInT : public CCTransitionMoveInL {
public:
    static CCTransitionMoveInT* create(float t, CCScene* scene);
    virtual void initScenes() override;
};

class CC_DLL CCTransitionMoveInB : public CCTransitionMoveInL {
public:
    static CCTransitionMoveInB* create(float t, CCScene* scene);
    virtual void initScenes() override;
};

// Both scenes slide together; the in scene comes from the left.
class CC_DLL CCTransitionSlideInL : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionSlideInL* create(float t, CCScene* scene);

    virtual void initScenes();
    virtual CCActionInterval* action();
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
    virtual void onEnter() override;

    virtual void sceneOrder() override;
};

class CC_DLL CCTransitionSlideInR : public CCTransitionSlideInL {
public:
    static CCTransitionSlideInR* create(float t, CCScene* scene);
    virtual void initScenes() override;
    virtual CCActionInterval* action() override;

    virtual void sceneOrder() override;
};

class CC_DLL CCTransitionSlideInT : public CCTransitionSlideInL {
public:
    static CCTransitionSlideInT* create(float t, CCScene* scene);
    virtual void initScenes() override;
    virtual CCActionInterval* action() override;

    virtual void sceneOrder() override;
};

class CC_DLL CCTransitionSlideInB : public CCTransitionSlideInL {
public:
    static CCTransitionSlideInB* create(float t, CCScene* scene);
    virtual void initScenes() override;
    virtual CCActionInterval* action() override;

    virtual void sceneOrder() override;
};

// The out scene shrinks towards its left third while the in scene grows
// from its right third.
class CC_DLL CCTransitionShrinkGrow : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionShrinkGrow* create(float t, CCScene* scene);
    virtual void onEnter() override;
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

class CC_DLL CCTransitionFlipX : public CCTransitionSceneOriented {
public:
    static CCTransitionFlipX* create(float t, CCScene* s, tOrientation o);
    virtual void onEnter() override;
};

class CC_DLL CCTransitionFlipY : public CCTransitionSceneOriented {
public:
    static CCTransitionFlipY* create(float t, CCScene* s, tOrientation o);
    virtual void onEnter() override;
};

class CC_DLL CCTransitionFlipAngular : public CCTransitionSceneOriented {
public:
    static CCTransitionFlipAngular* create(float t, CCScene* s, tOrientation o);
    virtual void onEnter() override;
};

class CC_DLL CCTransitionZoomFlipX : public CCTransitionSceneOriented {
public:
    static CCTransitionZoomFlipX* create(float t, CCScene* s, tOrientation o);
    virtual void onEnter() override;
};

class CC_DLL CCTransitionZoomFlipY : public CCTransitionSceneOriented {
public:
    static CCTransitionZoomFlipY* create(float t, CCScene* s, tOrientation o);
    virtual void onEnter() override;
};

class CC_DLL CCTransitionZoomFlipAngular : public CCTransitionSceneOriented {
public:
    static CCTransitionZoomFlipAngular* create(float t, CCScene* s, tOrientation o);
    virtual void onEnter() override;
};

// Fades to a colour, then from it to the in scene.
class CC_DLL CCTransitionFade : public CCTransitionScene {
public:
    CCTransitionFade();
    virtual ~CCTransitionFade();

    static CCTransitionFade* create(float duration, CCScene* scene, const ccColor3B& color);
    static CCTransitionFade* create(float duration, CCScene* scene);

    virtual bool initWithDuration(float t, CCScene* scene, const ccColor3B& color);
    virtual bool initWithDuration(float t, CCScene* scene) override;

    virtual void onEnter() override;
    virtual void onExit() override;

protected:
    ccColor4B m_tColor;
};

// Cross-fades still pictures of the two scenes, taken as it enters.
class CC_DLL CCTransitionCrossFade : public CCTransitionScene {
public:
    static CCTransitionCrossFade* create(float t, CCScene* scene);

    virtual void draw() override;
    virtual void onEnter() override;
    virtual void onExit() override;
};

// The out scene's tiles turn off in random order over the in scene.
class CC_DLL CCTransitionTurnOffTiles : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionTurnOffTiles* create(float t, CCScene* scene);
    virtual void onEnter() override;
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) override;

    virtual void sceneOrder() override;
};

// The picture splits into columns that fly apart and back.
class CC_DLL CCTransitionSplitCols : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionSplitCols* create(float t, CCScene* scene);

    virtual CCActionInterval* action();
    virtual void onEnter() override;
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) override;
};

class CC_DLL CCTransitionSplitRows : public CCTransitionSplitCols {
public:
    static CCTransitionSplitRows* create(float t, CCScene* scene);
    virtual CCActionInterval* action() override;
};

// The out scene's tiles fade out from the bottom-left towards the top-right.
class CC_DLL CCTransitionFadeTR : public CCTransitionScene, public CCTransitionEaseScene {
public:
    static CCTransitionFadeTR* create(float t, CCScene* scene);

    virtual CCActionInterval* actionWithSize(const CCSize& size);
    virtual void onEnter() override;
    virtual CCActionInterval* easeActionWithAction(CCActionInterval* action) override;

    virtual void sceneOrder() override;
};

class CC_DLL CCTransitionFadeBL : public CCTransitionFadeTR {
public:
    static CCTransitionFadeBL* create(float t, CCScene* scene);
    virtual CCActionInterval* actionWithSize(const CCSize& size) override;
};

class CC_DLL CCTransitionFadeUp : public CCTransitionFadeTR {
public:
    static CCTransitionFadeUp* create(float t, CCScene* scene);
    virtual CCActionInterval* actionWithSize(const CCSize& size) override;
};

class CC_DLL CCTransitionFadeDown : public CCTransitionFadeTR {
public:
    static CCTransitionFadeDown* create(float t, CCScene* scene);
    virtual CCActionInterval* actionWithSize(const CCSize& size) override;
};

NS_CC_END

#endif
