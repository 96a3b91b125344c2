#ifndef STAGE2D_SUPPORT_COMPONENT_CCCOMPONENT_H
#define STAGE2D_SUPPORT_COMPONENT_CCCOMPONENT_H

#include <string>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCNode;

// A named piece of behaviour attached to a node, stepped once per frame
// through CCObject::update while its node keeps it.
class CC_DLL CCComponent : public CCObject {
public:
    CCComponent();
    virtual ~CCComponent();

    static CCComponent* create();

    virtual bool init();
    // Called when the component joins a node's container.
    virtual void onEnter();
    // Called when it leaves the container.
    virtual void onExit();

    const char* getName() const { return m_strName.c_str(); }
    void setName(const char* pName) { m_strName = pName ? pName : ""; }

    // Set by the container; not retained.
    CCNode* getOwner() const { return m_pOwner; }
    void setOwner(CCNode* pOwner) { m_pOwner = pOwner; }

protected:
    CCNode* m_pOwner;
    std::string m_strName;
};

NS_CC_END

#endif
