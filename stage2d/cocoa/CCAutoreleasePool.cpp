/*
 * Keeps objects alive until a pool is cleared, which is how a method can return a new object
 * without the caller having to release it. The manager creates itself and its first pool on demand
 * and sends objects to the current pool, the top of its stack. The stack array owns the pools,
 * while m_pCurReleasePool is a bare pointer that push() and pop() must keep in step with it.
 */
#include "cocoa/CCAutoreleasePool.h"

#include "cocoa/CCArray.h"

NS_CC_BEGIN

static CCPoolManager* s_pPoolManager = nullptr;

CCAutoreleasePool::CCAutoreleasePool()
{
    m_pManagedObjectArray = new CCArray();
    m_pManagedObjectArray->init();
}

CCAutoreleasePool::~CCAutoreleasePool()
{
    CC_SAFE_DELETE(m_pManagedObjectArray);
}

void CCAutoreleasePool::addObject(CCObject* pObject)
{
    // The array takes its reference before the release below gives up the caller's: a new object
    // goes from 1 to 2 and back to 1. The other way round it would be destroyed before it was
    // stored.
    m_pManagedObjectArray->addObject(pObject);
    ++pObject->m_uAutoReleaseCount;
    pObject->release();
}

void CCAutoreleasePool::removeObject(CCObject* pObject)
{
    // An object autoreleased twice has two slots, so one is taken out per pending autorelease.
    // Passing false leaves the object's reference count alone.
    for (unsigned int i = 0; i < pObject->m_uAutoReleaseCount; ++i) {
        m_pManagedObjectArray->removeObject(pObject, false);
    }
}

void CCAutoreleasePool::clear()
{
    if (m_pManagedObjectArray->count() > 0) {
        _ccArray* arr = m_pManagedObjectArray->storage;
        // Counts are lowered while the array still holds every object, since removeAllObjects()
        // may destroy them. The index is signed so that the loop can end below 0.
        for (int i = static_cast<int>(arr->count) - 1; i >= 0; --i) {
            CCObject* pObj = arr->items[i];
            if (!pObj) {
                break;
            }
            --pObj->m_uAutoReleaseCount;
        }
        m_pManagedObjectArray->removeAllObjects();
    }
}

unsigned int CCAutoreleasePool::count() const
{
    return m_pManagedObjectArray->count();
}

CCPoolManager* CCPoolManager::sharedPoolManager()
{
    if (!s_pPoolManager) {
        s_pPoolManager = new CCPoolManager();
    }
    return s_pPoolManager;
}

void CCPoolManager::purgePoolManager()
{
    CC_SAFE_DELETE(s_pPoolManager);
}

CCPoolManager::CCPoolManager()
{
    m_pReleasePoolStack = new CCArray();
    m_pReleasePoolStack->init();
    m_pCurReleasePool = nullptr;
}

CCPoolManager::~CCPoolManager()
{
    finalize();
    // With no current pool, a removeObject() call made while the pools are torn down does nothing.
    m_pCurReleasePool = nullptr;
    if (m_pReleasePoolStack->count() > 0) {
        m_pReleasePoolStack->removeObjectAtIndex(0);
    }
    CC_SAFE_DELETE(m_pReleasePoolStack);
}

void CCPoolManager::finalize()
{
    _ccArray* arr = m_pReleasePoolStack->storage;
    for (unsigned int i = 0; i < arr->count; ++i) {
        CCAutoreleasePool* pPool = static_cast<CCAutoreleasePool*>(arr->items[i]);
        if (!pPool) {
            break;
        }
        pPool->clear();
    }
}

void CCPoolManager::push()
{
    CCAutoreleasePool* pPool = new CCAutoreleasePool();
    m_pCurReleasePool = pPool;
    m_pReleasePoolStack->addObject(pPool);
    // The stack now holds the pool, so the creation reference is dropped and removal from the
    // stack frees it.
    pPool->release();
}

void CCPoolManager::pop()
{
    if (!m_pCurReleasePool) {
        return;
    }
    unsigned int nCount = m_pReleasePoolStack->count();
    m_pCurReleasePool->clear();
    // The bottom pool is emptied but stays current. With 3 pools, index 2 is removed and index 1
    // becomes current.
    if (nCount > 1) {
        m_pReleasePoolStack->removeObjectAtIndex(nCount - 1);
        m_pCurReleasePool = static_cast<CCAutoreleasePool*>(m_pReleasePoolStack->objectAtIndex(nCount - 2));
    }
}

void CCPoolManager::removeObject(CCObject* pObject)
{
    if (m_pCurReleasePool) {
        m_pCurReleasePool->removeObject(pObject);
    }
}

void CCPoolManager::addObject(CCObject* pObject)
{
    getCurReleasePool()->addObject(pObject);
}

CCAutoreleasePool* CCPoolManager::getCurReleasePool()
{
    if (!m_pCurReleasePool) {
        push();
    }
    return m_pCurReleasePool;
}

unsigned int CCPoolManager::poolCount() const
{
    return m_pReleasePoolStack->count();
}

NS_CC_END
