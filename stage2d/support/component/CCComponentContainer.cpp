/*
 * Keeps a node's components in a dictionary keyed by name and ties the node's update scheduling to
 * them. The dictionary is made by the first add(), so the other methods treat a null one as empty.
 * visit() passes the frame time on to the components, while add() and the remove methods run the
 * enter and exit hooks and set or clear the owner.
 */
#include "support/component/CCComponentContainer.h"

#include "base_nodes/CCNode.h"
#include "cocoa/CCDictionary.h"
#include "support/component/CCComponent.h"

NS_CC_BEGIN

CCComponentContainer::CCComponentContainer(CCNode* pNode)
    : m_pComponents(nullptr)
    , m_pOwner(pNode)
{
}

CCComponentContainer::~CCComponentContainer()
{
    CC_SAFE_RELEASE(m_pComponents);
}

CCComponent* CCComponentContainer::get(const char* pName) const
{
    if (!pName || !m_pComponents) {
        return nullptr;
    }
    return static_cast<CCComponent*>(m_pComponents->objectForKey(std::string(pName)));
}

bool CCComponentContainer::add(CCComponent* pCom)
{
    if (!pCom) {
        return false;
    }
    if (!m_pComponents) {
        // create() returns an autoreleased dictionary; this retain is what the destructor's
        // release balances.
        m_pComponents = CCDictionary::create();
        m_pComponents->retain();
    } else if (m_pComponents->objectForKey(std::string(pCom->getName()))) {
        return false;
    }
    // Whenever the container fills again (first add, or after removeAll
    // unscheduled it), the owner has to be updated again. Scheduling an
    // update that is already there changes nothing.
    if (m_pComponents->count() == 0) {
        m_pOwner->scheduleUpdate();
    }
    // The owner is set before onEnter(), so the hook can already use getOwner(). The key is the
    // name at this moment: a later setName() does not move the entry.
    pCom->setOwner(m_pOwner);
    m_pComponents->setObject(pCom, std::string(pCom->getName()));
    pCom->onEnter();
    return true;
}

bool CCComponentContainer::remove(const char* pName)
{
    CCComponent* pCom = get(pName);
    if (!pCom) {
        return false;
    }
    // The hook runs while the owner is still set. Removal comes last because it may drop the final
    // reference to the component.
    pCom->onExit();
    pCom->setOwner(nullptr);
    m_pComponents->removeObjectForKey(std::string(pName));
    return true;
}

void CCComponentContainer::removeAll()
{
    if (!m_pComponents) {
        return;
    }
    CCDictElement* pElement = nullptr;
    CCDICT_FOREACH(m_pComponents, pElement) {
        CCComponent* pCom = static_cast<CCComponent*>(pElement->getObject());
        // Removing the element drops the dictionary's reference, so this one keeps the component
        // alive through onExit() and setOwner().
        pCom->retain();
        m_pComponents->removeObjectForElememt(pElement);
        pCom->onExit();
        pCom->setOwner(nullptr);
        pCom->release();
    }
    m_pOwner->unscheduleUpdate();
}

void CCComponentContainer::visit(float fDelta)
{
    if (!m_pComponents) {
        return;
    }
    CCDictElement* pElement = nullptr;
    CCDICT_FOREACH(m_pComponents, pElement) {
        static_cast<CCComponent*>(pElement->getObject())->update(fDelta);
    }
}

bool CCComponentContainer::isEmpty() const
{
    return !m_pComponents || m_pComponents->count() == 0;
}

NS_CC_END
