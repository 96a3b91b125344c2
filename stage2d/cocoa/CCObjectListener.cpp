/*
 * Keeps an object's listeners in the order added and passes retain and release events to them.
 * Both events go through notify, which calls the given hook on each listener in turn and detaches
 * those that answer true. The list owns one reference per entry, taken on adding and given back on
 * removal or destruction.
 */
#include "cocoa/CCObjectListener.h"

NS_CC_BEGIN

CCObjectListeners::~CCObjectListeners()
{
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        m_listeners[i]->release();
    }
    m_listeners.clear();
}

void CCObjectListeners::addListener(CCObjectListener* pListener)
{
    // Duplicates are not filtered: a listener added twice is told twice and needs two removals.
    // The caller's own reference stays with the caller.
    m_listeners.push_back(pListener);
    pListener->retain();
}

void CCObjectListeners::removeListener(CCObjectListener* pListener)
{
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i] == pListener) {
            // Erased before the release, which may delete the listener, so the list holds no
            // dangling entry meanwhile.
            m_listeners.erase(m_listeners.begin() + i);
            pListener->release();
            return;
        }
    }
}

CCObjectListener* CCObjectListeners::getListenerTypeOf(const std::string& type) const
{
    for (CCObjectListener* pListener : m_listeners) {
        if (pListener->getType() == type) {
            return pListener;
        }
    }
    return nullptr;
}

void CCObjectListeners::removeListenerTypeOf(const std::string& type)
{
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        CCObjectListener* pListener = m_listeners[i];
        if (pListener->getType() == type) {
            pListener->release();
            m_listeners.erase(m_listeners.begin() + i);
            return;
        }
    }
}

// The count is re-read each step, so hooks may add or remove listeners of
// the same object during the pass.
void CCObjectListeners::notify(bool (CCObjectListener::*hook)(CCObject*), CCObject* pObject)
{
    size_t i = 0;
    while (i < m_listeners.size()) {
        CCObjectListener* pListener = m_listeners[i];
        if ((pListener->*hook)(pObject)) {
            // the hook may have changed the list: detach by identity
            if (i < m_listeners.size() && m_listeners[i] == pListener) {
                // The index stays put, since the next listener has moved into this slot: when A of
                // [A, B] detaches, B is now at 0.
                m_listeners.erase(m_listeners.begin() + i);
                pListener->release();
            } else {
                // The listener has moved or is already gone; the search finds it by pointer, or
                // does nothing.
                removeListener(pListener);
            }
        } else {
            ++i;
        }
    }
}

void CCObjectListeners::onObjectRetaining(CCObject* pObject)
{
    notify(&CCObjectListener::onRetaining, pObject);
}

void CCObjectListeners::onObjectReleased(CCObject* pObject)
{
    notify(&CCObjectListener::onReleased, pObject);
}

NS_CC_END
