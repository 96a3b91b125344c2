#ifndef STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCSCENE_H
#define STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCSCENE_H

#include "layers_scenes_transitions_nodes/CCLayer.h"

NS_CC_BEGIN

// The root of a screen: the director runs one scene at a time. A scene is a
// layer the size of the window, centred on its position.
class CC_DLL CCScene : public CCLayer {
public:
    CCScene();
    virtual ~CCScene();

    // Null when init fails.
    static CCScene* create();

    // Content size := the director's window size.
    virtual bool init() override;
};

NS_CC_END

#endif
