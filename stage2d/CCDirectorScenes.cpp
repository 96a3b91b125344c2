// The director's scene stack and the switch it makes each frame a scene is
// asked for: pushes, replaces and pops, a transition on stage brought to
// its end first, and which scene hears keys and touches meanwhile.

#include "CCDirector.h"

#include "cocoa/CCArray.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "layers_scenes_transitions_nodes/CCTransition.h"
#include "platform/CCCommon.h"
#include "support/CCScopeExit.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

NS_CC_BEGIN

void CCDirector::runWithScene(CCScene* pScene)
{
    pushScene(pScene);
    startAnimation();
}

void CCDirector::pushScene(CCScene* pScene)
{
    changeStage([this, pScene] {
        m_bSendCleanupToScene = false;

        m_pobScenesStack->addObject(pScene);
        nameNextScene(pScene);
        cancelStageTouches();
    });
}

void CCDirector::replaceScene(CCScene* pScene)
{
    changeStage([this, pScene] {
        const unsigned int index = m_pobScenesStack->count();
        CCScene* replaced = static_cast<CCScene*>(m_pobScenesStack->objectAtIndex(index - 1));
        CCObjectHold hold(replaced);

        m_bSendCleanupToScene = true;
        m_pobScenesStack->replaceObjectAtIndex(index - 1, pScene);

        nameNextScene(pScene);
        cancelStageTouches();
        letGo(replaced);
    });
}

void CCDirector::nameNextScene(CCScene* pScene)
{
    // Held: the handlers of a switch may take it off the stack (a pop, or the
    // end of the transition it is) while the switch still names it.
    CC_SAFE_RETAIN(pScene);
    CC_SAFE_RELEASE(m_pNextScene);
    m_pNextScene = pScene;
}

unsigned int CCDirector::getSceneStackSize() const
{
    return m_pobScenesStack ? m_pobScenesStack->count() : 0;
}

void CCDirector::popScene()
{
    CCScene* popped = static_cast<CCScene*>(m_pobScenesStack->lastObject());
    if (!popped) {
        CCLog("popScene: the scene stack is empty, there is no scene to pop");
        return;
    }
    changeStage([this, popped] {
        CCObjectHold hold(popped);
        m_pobScenesStack->removeLastObject();
        const unsigned int c = m_pobScenesStack->count();

        if (c == 0) {
            end();
        } else {
            m_bSendCleanupToScene = true;
            nameNextScene(static_cast<CCScene*>(m_pobScenesStack->objectAtIndex(c - 1)));
            cancelStageTouches();
        }
        letGo(popped);
    });
}

void CCDirector::popToRootScene()
{
    popToSceneStackLevel(1);
}

void CCDirector::popToSceneStackLevel(int level)
{
    // level 0: the director ends
    if (level == 0) {
        end();
        return;
    }

    int c = static_cast<int>(m_pobScenesStack->count());
    if (level >= c) {
        return;
    }

    changeStage([this, level, c]() mutable {
        CCArray* popped = new CCArray();
        popped->initWithCapacity(static_cast<unsigned int>(c - level));
        while (c > level) {
            popped->addObject(m_pobScenesStack->lastObject());
            m_pobScenesStack->removeLastObject();
            c--;
        }

        nameNextScene(static_cast<CCScene*>(m_pobScenesStack->lastObject()));
        m_bSendCleanupToScene = true;
        cancelStageTouches();
        // from the top down
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(popped, pObj) {
            letGo(static_cast<CCScene*>(pObj));
        }
        popped->release();
    });
}

void CCDirector::letGo(CCScene* pScene)
{
    if (!pScene) {
        return;
    }
    if (m_nStageChanges > 0) {
        if (!m_pScenesLetGo->containsObject(pScene)) {
            m_pScenesLetGo->addObject(pScene);
        }
        return;
    }
    // One on stage, or shown by the transition on stage, leaves with the
    // switch at the next frame.
    if (!pScene->isRunning() && !holdsScene(pScene)) {
        pScene->cleanup();
    }
}

void CCDirector::changeStage(const std::function<void()>& change)
{
    ++m_nStageChanges;
    {
        CCScopeExit done([this] { --m_nStageChanges; });
        change();
    }
    if (m_nStageChanges == 0) {
        cleanUpLetGoScenes();
    }
}

void CCDirector::cleanUpLetGoScenes()
{
    // Judged now that the change is over: a scene whose exit was running
    // when its own handler let go of it has left the stage by now, and one a
    // handler put back on the stack stays. Their cleanup handlers may change
    // the stack again: what they let go of joins the list.
    ++m_nStageChanges;
    CCScopeExit done([this] { --m_nStageChanges; });
    while (m_pScenesLetGo->count() > 0) {
        CCScene* pScene = static_cast<CCScene*>(m_pScenesLetGo->objectAtIndex(0));
        CCObjectHold hold(pScene);
        m_pScenesLetGo->removeObjectAtIndex(0);
        if (!pScene->isRunning() && !holdsScene(pScene)) {
            pScene->cleanup();
        }
    }
}

bool CCDirector::holdsScene(CCScene* pScene) const
{
    return m_pobScenesStack && pScene && m_pobScenesStack->containsObject(pScene);
}

void CCDirector::replaceOnStack(CCScene* pOld, CCScene* pNew)
{
    for (unsigned int i = 0; i < m_pobScenesStack->count(); ++i) {
        if (m_pobScenesStack->objectAtIndex(i) == pOld) {
            m_pobScenesStack->replaceObjectAtIndex(i, pNew);
        }
    }
}

// The scene a transition brings in at last, through the transitions it
// brings in inside it.
static CCScene* innermostScene(CCTransitionScene* pTransition)
{
    CCScene* in = pTransition->getInScene();
    while (CCTransitionScene* nested = dynamic_cast<CCTransitionScene*>(in)) {
        in = nested->getInScene();
    }
    return in;
}

void CCDirector::endTransition(CCTransitionScene* pTransition)
{
    CCScene* in = pTransition->getInScene();
    pTransition->bringToEnd();
    replaceOnStack(pTransition, in);

    // It leaves as at its own end: the out scene exits, the in scene hears
    // that it is on stage, and the scenes that leave for good with the
    // transition are cleaned up.
    changeStage([pTransition] {
        pTransition->onExitTransitionDidStart();
        pTransition->onExit();
        pTransition->cleanup();
    });

    in->retain();
    m_pRunningScene = in;
    pTransition->release();
}

void CCDirector::setNextScene()
{
    // The scene asked for when the switch starts takes the stage. The
    // handlers the switch runs may ask for another (push, replace, pop, also
    // of this one): that one takes the stage from it on the next frame.
    CCScene* const requested = m_pNextScene;
    CCObjectHold holdRequested(requested);
    CCScene* next = requested;

    // A transition on stage comes to its end first, and any it brings in
    // inside it with it, and the switch runs on a stack that holds the scene
    // they brought in in its place.
    while (CCTransitionScene* running = dynamic_cast<CCTransitionScene*>(m_pRunningScene)) {
        endTransition(running);
    }
    // A transition that ran already, or one into the scene on stage, stands
    // for the scene it brings in.
    if (CCTransitionScene* transition = dynamic_cast<CCTransitionScene*>(next)) {
        if (transition->isStarted() || transition->getInScene() == m_pRunningScene) {
            next = innermostScene(transition);
            replaceOnStack(transition, next);
        }
    }
    // The stack holds no transition but the one that takes the stage now (or
    // next frame, asked for by a handler meanwhile): one covered before it
    // ever started stands for the scene it brings in.
    for (unsigned int i = 0; i < m_pobScenesStack->count(); ++i) {
        CCTransitionScene* covered = dynamic_cast<CCTransitionScene*>(m_pobScenesStack->objectAtIndex(i));
        if (covered && covered != next && covered != m_pNextScene) {
            replaceOnStack(covered, innermostScene(covered));
        }
    }
    // A scene on stage is not entered again.
    const bool entered = next == m_pRunningScene || switchTo(next);
    if (m_pNextScene == requested) {
        nameNextScene(nullptr);
    }
    // The leaving scene's handlers dropped the scene coming in and asked for
    // another: that one takes the empty stage at once.
    if (!entered && m_pNextScene && !m_bPurgeDirectorInNextLoop) {
        setNextScene();
    }
}

bool CCDirector::switchTo(CCScene* next)
{
    // A transition takes the scene leaving the stage (or an empty stage) as
    // its out scene, and exits it itself; any other scene leaves here, for
    // good when the stack no longer holds it.
    CCScene* leaving = m_pRunningScene;
    // The handlers of the switch so far (a transition's end) replaced or
    // popped the scene coming in: it never enters.
    if (!holdsScene(next)) {
        return false;
    }
    CCTransitionScene* transition = dynamic_cast<CCTransitionScene*>(next);
    if (transition) {
        transition->takeStageFrom(leaving);
    } else if (leaving) {
        changeStage([this, leaving] {
            if (leaving->isRunning()) {
                leaving->onExitTransitionDidStart();
                leaving->onExit();
            }
            letGo(leaving);
        });
        // Its handlers replaced or popped the scene coming in, which heard
        // its cleanup: it never enters, and the stage is left empty.
        if (!holdsScene(next)) {
            m_pRunningScene = nullptr;
            leaving->release();
            return false;
        }
    }

    next->retain();
    m_pRunningScene = next;
    CC_SAFE_RELEASE(leaving);

    if (!next->isRunning()) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
    return true;
}

void CCDirector::cancelStageTouches()
{
    if (m_pTouchDispatcher) {
        m_pTouchDispatcher->cancelSilencedTouches();
    }
}

bool CCDirector::takesInput(CCNode* pNode) const
{
    if (!pNode) {
        return true;
    }
    CCNode* root = pNode;
    while (root->getParent()) {
        root = root->getParent();
    }
    CCTransitionScene* transition = dynamic_cast<CCTransitionScene*>(m_pRunningScene);
    // (the scenes of the transitions it brings in inside it too)
    bool onStage = root == m_pRunningScene;
    for (CCTransitionScene* t = transition; t; t = dynamic_cast<CCTransitionScene*>(t->getInScene())) {
        onStage = onStage || root == t->getInScene() || root == t->getOutScene();
    }
    if (!onStage) {
        return true;
    }
    // Once a switch is asked for (or the director's end), the stage hears
    // nothing until it is made; during a transition, only the scene it
    // brings in hears.
    if (m_pNextScene || m_bPurgeDirectorInNextLoop) {
        return false;
    }
    return !transition || root == innermostScene(transition);
}

NS_CC_END
