#include "layers_scenes_transitions_nodes/CCScene.h"

#include "CCDirector.h"

NS_CC_BEGIN

CCScene::CCScene()
{
    setTouchEnabled(true);
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(ccp(0.5f, 0.5f));
}

CCScene::~CCScene()
{
}

CCScene* CCScene::create()
{
    CCScene* pRet = new CCScene();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCScene::init()
{
    CCDirector* pDirector = CCDirector::sharedDirector();
    if (!pDirector) {
        return false;
    }
    setContentSize(pDirector->getWinSize());
    return true;
}

NS_CC_END
