#ifndef STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCTRANSITIONPAGETURN_H
#define STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCTRANSITIONPAGETURN_H

#include "layers_scenes_transitions_nodes/CCTransition.h"

NS_CC_BEGIN

// The out scene curls away like a page off the in scene below it; backwards,
// the in scene uncurls onto the out scene.
class CC_DLL CCTransitionPageTurn : public CCTransitionScene {
public:
    CCTransitionPageTurn();
    virtual ~CCTransitionPageTurn();

    // Null when the in scene is null or is the running scene.
    static CCTransitionPageTurn* create(float t, CCScene* scene, bool backwards);

    using CCTransitionScene::initWithDuration;
    virtual bool initWithDuration(float t, CCScene* scene, bool backwards);

    CCActionInterval* actionWithSize(const CCSize& vector);

    virtual void onEnter() override;

    bool isBack() const { return m_bBack; }

protected:
    virtual void sceneOrder() override;

    bool m_bBack;
};

NS_CC_END

#endif
