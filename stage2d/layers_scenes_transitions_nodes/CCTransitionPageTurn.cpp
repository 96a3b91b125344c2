/*
 * Runs one 3D grid action over a scene for m_fDuration: the page turn on the out scene, or, with
 * m_bBack set, the same turn played in reverse on the in scene. That flag also sets the draw order
 * in sceneOrder, so it is stored before the base initialiser runs. onEnter builds the action and
 * chains finish behind it.
 */
#include "layers_scenes_transitions_nodes/CCTransitionPageTurn.h"

#include "CCDirector.h"
#include "actions/CCActionGrid.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionPageTurn3D.h"

NS_CC_BEGIN

CCTransitionPageTurn::CCTransitionPageTurn()
    : m_bBack(false)
{
}

CCTransitionPageTurn::~CCTransitionPageTurn()
{
}

CCTransitionPageTurn* CCTransitionPageTurn::create(float t, CCScene* scene, bool backwards)
{
    CCTransitionPageTurn* pRet = new CCTransitionPageTurn();
    if (pRet->initWithDuration(t, scene, backwards)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCTransitionPageTurn::initWithDuration(float t, CCScene* scene, bool backwards)
{
    // sceneOrder, called by the base, reads it.
    m_bBack = backwards;
    return CCTransitionScene::initWithDuration(t, scene);
}

void CCTransitionPageTurn::sceneOrder()
{
    // The scene that bends has to be drawn above the flat one: the in scene when going back,
    // otherwise the out scene.
    m_bIsInSceneOnTop = m_bBack;
}

CCActionInterval* CCTransitionPageTurn::actionWithSize(const CCSize& vector)
{
    CCActionInterval* turn = CCPageTurn3D::create(m_fDuration, vector);
    if (m_bBack) {
        return CCReverseTime::create(turn);
    }
    return turn;
}

void CCTransitionPageTurn::onEnter()
{
    CCTransitionScene::onEnter();

    CCSize s = CCDirector::sharedDirector()->getWinSize();
    // The longer side gets 16 cells: a 480 by 320 window is cut 16 by 12, a square one 12 by 16.
    CCSize gridSize = s.width > s.height ? CCSizeMake(16, 12) : CCSizeMake(12, 16);
    CCActionInterval* action = actionWithSize(gridSize);
    CCFiniteTimeAction* finishCall = CCCallFunc::create(this, callfunc_selector(CCTransitionScene::finish));

    if (!m_bBack) {
        runOnScene(m_pOutScene, CCSequence::create(action, finishCall, CCStopGrid::create(), nullptr));
    } else {
        // Hidden until the page's first step has bent it.
        m_pInScene->setVisible(false);
        runOnScene(m_pInScene,
                   CCSequence::create(CCShow::create(), action, finishCall, CCStopGrid::create(), nullptr));
    }
}

NS_CC_END
