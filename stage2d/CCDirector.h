#ifndef STAGE2D_CCDIRECTOR_H
#define STAGE2D_CCDIRECTOR_H

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCAccelerometer;
class CCActionManager;
class CCKeypadDispatcher;
class CCScheduler;
class CCTouchDispatcher;

// The one object that runs the game. It owns the scheduler and the action
// manager every node takes at construction; the action manager is an update
// target of the scheduler at the lowest priority there is, so actions step
// before every other update of a frame.
class CC_DLL CCDirector : public CCObject {
public:
    CCDirector();
    virtual ~CCDirector();

    // Created and initialised on first use. Releasing the director deletes
    // it, and the next call makes a new one.
    static CCDirector* sharedDirector();

    virtual bool init();

    virtual CCScheduler* getScheduler();
    virtual void setScheduler(CCScheduler* pScheduler);
    virtual CCActionManager* getActionManager();
    virtual void setActionManager(CCActionManager* pActionManager);
    virtual CCTouchDispatcher* getTouchDispatcher();
    virtual void setTouchDispatcher(CCTouchDispatcher* pTouchDispatcher);
    virtual CCKeypadDispatcher* getKeypadDispatcher();
    virtual void setKeypadDispatcher(CCKeypadDispatcher* pKeypadDispatcher);
    // Owned: a new one deletes the old.
    virtual CCAccelerometer* getAccelerometer();
    virtual void setAccelerometer(CCAccelerometer* pAccelerometer);

    // The window size in points: the view's design resolution; (0, 0) until
    // a view is set.
    CCSize getWinSize();

protected:
    CCScheduler* m_pScheduler;
    CCActionManager* m_pActionManager;
    CCTouchDispatcher* m_pTouchDispatcher;
    CCKeypadDispatcher* m_pKeypadDispatcher;
    CCAccelerometer* m_pAccelerometer;
    CCSize m_obWinSizeInPoints;
};

// The director driven by the display link.
class CC_DLL CCDisplayLinkDirector : public CCDirector {
public:
    CCDisplayLinkDirector();

protected:
    // Frames are not drawn while set.
    bool m_bInvalid;
};

NS_CC_END

#endif
