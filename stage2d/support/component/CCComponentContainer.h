#ifndef STAGE2D_SUPPORT_COMPONENT_CCCOMPONENTCONTAINER_H
#define STAGE2D_SUPPORT_COMPONENT_CCCOMPONENTCONTAINER_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCComponent;
class CCDictionary;
class CCNode;

// A node's components by name, stepped in the order they were added. The
// owner's per-frame update runs while the container has components.
class CC_DLL CCComponentContainer {
public:
    explicit CCComponentContainer(CCNode* pNode);
    virtual ~CCComponentContainer();

    CCComponentContainer(const CCComponentContainer&) = delete;
    CCComponentContainer& operator=(const CCComponentContainer&) = delete;

    // Null for an unknown or null name.
    virtual CCComponent* get(const char* pName) const;
    // False when a component of that name is already held. The first
    // component to arrive in an empty container schedules the owner's update.
    virtual bool add(CCComponent* pCom);
    // False when no component has that name. The owner's update stays
    // scheduled; it skips an empty container.
    virtual bool remove(const char* pName);
    // Every component leaves, then the owner's update is unscheduled.
    virtual void removeAll();
    // Each component's update, in the order they were added.
    virtual void visit(float fDelta);

    bool isEmpty() const;

private:
    CCDictionary* m_pComponents;
    CCNode* m_pOwner;
};

NS_CC_END

#endif
