#include "CCDirector.h"

#include "CCScheduler.h"
#include "actions/CCActionManager.h"

NS_CC_BEGIN

static CCDirector* s_pSharedDirector = nullptr;

CCDirector* CCDirector::sharedDirector()
{
    if (!s_pSharedDirector) {
        s_pSharedDirector = new CCDisplayLinkDirector();
        s_pSharedDirector->init();
    }
    return s_pSharedDirector;
}

CCDirector::CCDirector()
    : m_pScheduler(nullptr)
    , m_pActionManager(nullptr)
{
}

CCDirector::~CCDirector()
{
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pActionManager);
    if (s_pSharedDirector == this) {
        s_pSharedDirector = nullptr;
    }
}

bool CCDirector::init()
{
    m_obWinSizeInPoints = CCSizeZero;

    m_pScheduler = new CCScheduler();
    m_pActionManager = new CCActionManager();
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, kCCPrioritySystem, false);
    return true;
}

CCScheduler* CCDirector::getScheduler()
{
    return m_pScheduler;
}

void CCDirector::setScheduler(CCScheduler* pScheduler)
{
    if (m_pScheduler != pScheduler) {
        CC_SAFE_RETAIN(pScheduler);
        CC_SAFE_RELEASE(m_pScheduler);
        m_pScheduler = pScheduler;
    }
}

CCActionManager* CCDirector::getActionManager()
{
    return m_pActionManager;
}

void CCDirector::setActionManager(CCActionManager* pActionManager)
{
    if (m_pActionManager != pActionManager) {
        CC_SAFE_RETAIN(pActionManager);
        CC_SAFE_RELEASE(m_pActionManager);
        m_pActionManager = pActionManager;
    }
}

CCSize CCDirector::getWinSize()
{
    return m_obWinSizeInPoints;
}

CCDisplayLinkDirector::CCDisplayLinkDirector()
    : m_bInvalid(false)
{
}

NS_CC_END
