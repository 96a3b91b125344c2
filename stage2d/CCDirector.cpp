#include "CCDirector.h"

#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "platform/CCAccelerometer.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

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
    , m_pTouchDispatcher(nullptr)
    , m_pKeypadDispatcher(nullptr)
    , m_pAccelerometer(nullptr)
{
}

CCDirector::~CCDirector()
{
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pActionManager);
    CC_SAFE_RELEASE(m_pTouchDispatcher);
    CC_SAFE_RELEASE(m_pKeypadDispatcher);
    CC_SAFE_DELETE(m_pAccelerometer);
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

    m_pTouchDispatcher = new CCTouchDispatcher();
    m_pTouchDispatcher->init();
    m_pKeypadDispatcher = new CCKeypadDispatcher();
    m_pAccelerometer = new CCAccelerometer();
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

CCTouchDispatcher* CCDirector::getTouchDispatcher()
{
    return m_pTouchDispatcher;
}

void CCDirector::setTouchDispatcher(CCTouchDispatcher* pTouchDispatcher)
{
    if (m_pTouchDispatcher != pTouchDispatcher) {
        CC_SAFE_RETAIN(pTouchDispatcher);
        CC_SAFE_RELEASE(m_pTouchDispatcher);
        m_pTouchDispatcher = pTouchDispatcher;
    }
}

CCKeypadDispatcher* CCDirector::getKeypadDispatcher()
{
    return m_pKeypadDispatcher;
}

void CCDirector::setKeypadDispatcher(CCKeypadDispatcher* pKeypadDispatcher)
{
    CC_SAFE_RETAIN(pKeypadDispatcher);
    CC_SAFE_RELEASE(m_pKeypadDispatcher);
    m_pKeypadDispatcher = pKeypadDispatcher;
}

CCAccelerometer* CCDirector::getAccelerometer()
{
    return m_pAccelerometer;
}

void CCDirector::setAccelerometer(CCAccelerometer* pAccelerometer)
{
    if (m_pAccelerometer != pAccelerometer) {
        CC_SAFE_DELETE(m_pAccelerometer);
        m_pAccelerometer = pAccelerometer;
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
