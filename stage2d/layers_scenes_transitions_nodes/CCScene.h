#ifndef STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCSCENE_H
#define STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCSCENE_H

#include "layers_scenes_transitions_nodes/CCLayer.h"

NS_CC_BEGIN

// The root of a screen: the director runs one scene at a time. A scene is a
// layer the size of the window, centred on its position.
//
// A root scene (it has no parent) that runs with its touch switch on is the
// touch dispatcher's targeted delegate, priority 0, swallowing: from its
// enter or the switch turned on, until its exit or the switch turned off.
// It hands each touch to the layer under the finger through
// distributeTouchEvent. A scene that is some node's child takes no part in
// touches.
class CC_DLL CCScene : public CCLayer {
public:
    CCScene();
    virtual ~CCScene();

    // Null when init fails.
    static CCScene* create();

    // Content size := the director's window size.
    virtual bool init() override;

    virtual void onEnter() override;
    virtual void onExit() override;

    // True when a layer under the finger took the touch.
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

    // A scene takes no touch sets.
    virtual void ccTouchesBegan(CCSet* pTouches, CCEvent* pEvent) override;
    virtual void ccTouchesMoved(CCSet* pTouches, CCEvent* pEvent) override;
    virtual void ccTouchesEnded(CCSet* pTouches, CCEvent* pEvent) override;
    virtual void ccTouchesCancelled(CCSet* pTouches, CCEvent* pEvent) override;

protected:
    virtual void touchEnabledChanged() override;
};

NS_CC_END

#endif
