#ifndef STAGE2D_ACTIONS_CCACTIONMANAGER_H
#define STAGE2D_ACTIONS_CCACTIONMANAGER_H

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCAction;
class CCNode;
class CCSet;
struct _hashElement;

// Keeps each target's running actions and steps them once per frame, as an
// update target of the scheduler. An action may remove itself, its siblings
// or all its target's actions during its own step: the running action and
// its target's entry stay alive until the step and the entry's loop are over.
class CC_DLL CCActionManager : public CCObject {
public:
    CCActionManager();
    ~CCActionManager();

    // Starts the action on the target. A null action or target, or an action
    // this manager runs already, is refused (logged). paused counts only when
    // the target has no entry yet. A refused allocation throws
    // std::bad_alloc with nothing added.
    void addAction(CCAction* pAction, CCNode* pTarget, bool paused);

    // Removal by any route but completion does not stop the action.
    void removeAllActions();
    void removeAllActionsFromTarget(CCObject* pTarget);
    // Looks in the entry of the action's original target.
    void removeAction(CCAction* pAction);
    // The first action of the target with that tag whose original target is
    // the target.
    void removeActionByTag(unsigned int tag, CCObject* pTarget);

    // The first action of the target with that tag, not retained; null if
    // none.
    CCAction* getActionByTag(unsigned int tag, CCObject* pTarget);
    // Paused ones included.
    unsigned int numberOfRunningActionsInTarget(CCObject* pTarget);

    void pauseTarget(CCObject* pTarget);
    void resumeTarget(CCObject* pTarget);
    // Pauses every target that was running and answers them (autoreleased).
    CCSet* pauseAllRunningActions();
    void resumeTargets(CCSet* targetsToResume);

    // Steps every action of every unpaused target.
    virtual void update(float dt) override;

protected:
    void removeActionAtIndex(unsigned int uIndex, _hashElement* pElement);
    void deleteHashElement(_hashElement* pElement);
    void actionAllocWithHashElement(_hashElement* pElement);
    _hashElement* findElement(CCObject* pTarget);
    bool isListed(CCAction* pAction, CCObject* pTarget);

    _hashElement* m_pTargets;
    _hashElement* m_pCurrentTarget;
    bool m_bCurrentTargetSalvaged;
};

NS_CC_END

#endif
