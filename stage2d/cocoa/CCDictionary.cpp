/*
 * Maps string or integer keys to retained objects in a uthash table, where each entry is a
 * CCDictElement carrying its own key. The first key set decides keyKind, which lookups and
 * removals check for an unused dictionary and which allKeys() and copying use to read the keys
 * back. Changes go through insertElement() and removeObjectForElememt(), which pair the retain
 * with the release. Walks follow uthash's insertion order.
 */
#include "cocoa/CCDictionary.h"
#include "cocoa/CCCopyGuard.h"

#include <cstring>

#include "cocoa/CCArray.h"
#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"

NS_CC_BEGIN

CCDictElement::CCDictElement(const std::string& strKey, CCObject* pObject)
    : key(strKey), intKey(0), object(pObject)
{
    // The constructor only stores the object pointer; the retain comes in insertElement(), once
    // the entry is in the table.
    memset(&hashHandle, 0, sizeof(hashHandle));
}

CCDictElement::CCDictElement(int iKey, CCObject* pObject) : intKey(iKey), object(pObject)
{
    memset(&hashHandle, 0, sizeof(hashHandle));
}

CCDictionary::CCDictionary() : elements(nullptr), keyKind(kCCDictUnknown) {}

CCDictionary::~CCDictionary()
{
    removeAllObjects();
}

CCDictionary* CCDictionary::create()
{
    CCDictionary* pRet = new CCDictionary();
    pRet->autorelease();
    return pRet;
}

CCDictionary* CCDictionary::createWithDictionary(CCDictionary* srcDict)
{
    if (!srcDict) {
        return nullptr;
    }
    CCDictionary* pNew = static_cast<CCDictionary*>(srcDict->copy());
    pNew->autorelease();
    return pNew;
}

CCDictionary* CCDictionary::createWithContentsOfFile(const char* pFileName)
{
    CCDictionary* pRet = createWithContentsOfFileThreadSafe(pFileName);
    if (pRet) {
        pRet->autorelease();
    }
    return pRet;
}

CCDictionary* CCDictionary::createWithContentsOfFileThreadSafe(const char* pFileName)
{
    return CCFileUtils::sharedFileUtils()->createCCDictionaryWithContentsOfFile(pFileName ? pFileName : "");
}

unsigned int CCDictionary::count()
{
    // HASH_CNT gives 0 for a null table head, so an empty dictionary needs no check of its own.
    return HASH_CNT(hashHandle, elements);
}

// Lookups compare raw key bytes and lengths, so a key of the other kind is
// searched in the same table and normally finds nothing.
CCDictElement* CCDictionary::findElement(const void* keyBytes, unsigned int keyLen)
{
    CCDictElement* pElement = nullptr;
    if (elements) {
        HASH_FIND(hashHandle, elements, keyBytes, keyLen, pElement);
    }
    return pElement;
}

// Takes ownership of pElement. The table stores a pointer to the key, not a copy, so it must point
// into the element itself, and the key must not change while the element is in the table.
void CCDictionary::insertElement(CCDictElement* pElement, bool bIntKey)
{
    try {
        if (bIntKey) {
            HASH_ADD_KEYPTR(hashHandle, elements, &pElement->intKey, sizeof(pElement->intKey), pElement);
        } else {
            // The whole key is hashed, however long: distinct keys stay distinct.
            HASH_ADD_KEYPTR(hashHandle, elements, pElement->key.data(),
                            static_cast<unsigned int>(pElement->key.size()), pElement);
        }
    } catch (const std::bad_alloc&) {
        // The element never got in and its object is not yet retained, so deleting the element
        // undoes everything before the exception goes on to the caller.
        delete pElement;
        throw;
    }
    pElement->object->retain();
}

// The new key object belongs to the caller, who must release it after handing it to an array.
CCObject* CCDictionary::keyObjectFor(const CCDictElement* pElement) const
{
    if (keyKind == kCCDictStr) {
        return new CCString(pElement->key);
    }
    return new CCInteger(pElement->intKey);
}

CCArray* CCDictionary::allKeys()
{
    unsigned int n = count();
    // An empty dictionary gives null rather than an empty array, so callers must check before they
    // use the result.
    if (n == 0) {
        return nullptr;
    }
    CCArray* pArray = CCArray::createWithCapacity(n);
    CCDictElement* pElement = nullptr;
    CCDictElement* pTmp = nullptr;
    HASH_ITER(hashHandle, elements, pElement, pTmp)
    {
        CCObject* pKey = keyObjectFor(pElement);
        pArray->addObject(pKey);
        pKey->release();
    }
    return pArray;
}

CCArray* CCDictionary::allKeysForObject(CCObject* object)
{
    if (count() == 0) {
        return nullptr;
    }
    CCArray* pArray = CCArray::create();
    CCDictElement* pElement = nullptr;
    CCDictElement* pTmp = nullptr;
    HASH_ITER(hashHandle, elements, pElement, pTmp)
    {
        // Matches by pointer, not by isEqual(). Without a match the result is an empty array; null
        // is returned only when the dictionary itself is empty.
        if (pElement->object == object) {
            CCObject* pKey = keyObjectFor(pElement);
            pArray->addObject(pKey);
            pKey->release();
        }
    }
    return pArray;
}

CCObject* CCDictionary::objectForKey(const std::string& key)
{
    if (keyKind == kCCDictUnknown) {
        return nullptr;
    }
    CCDictElement* pElement = findElement(key.data(), static_cast<unsigned int>(key.size()));
    // The pointer is borrowed: removing or replacing the entry may destroy the object unless the
    // caller retains it.
    return pElement ? pElement->object : nullptr;
}

CCObject* CCDictionary::objectForKey(int key)
{
    if (keyKind == kCCDictUnknown) {
        return nullptr;
    }
    CCDictElement* pElement = findElement(&key, sizeof(key));
    return pElement ? pElement->object : nullptr;
}

static const CCString* asStringValue(CCObject* pObject)
{
    // dynamic_cast gives null both for a missing key and for a value of another class, and both
    // get a new autoreleased string. Callers therefore never see null, but a boxed number is not
    // converted to text.
    CCString* pStr = dynamic_cast<CCString*>(pObject);
    if (!pStr) {
        pStr = new CCString();
        pStr->autorelease();
    }
    return pStr;
}

const CCString* CCDictionary::valueForKey(const std::string& key)
{
    return asStringValue(objectForKey(key));
}

const CCString* CCDictionary::valueForKey(int key)
{
    return asStringValue(objectForKey(key));
}

// A null object is ignored and does not remove the key; setting the object already stored changes
// nothing. keyKind stays fixed even after removeAllObjects(), so use one kind of key throughout a
// dictionary's life. Replacing a value moves its key to the end of the walk order.
void CCDictionary::setObject(CCObject* pObject, const std::string& key)
{
    if (!pObject) {
        return;
    }
    if (keyKind == kCCDictUnknown) {
        keyKind = kCCDictStr;
    }
    CCDictElement* pElement = findElement(key.data(), static_cast<unsigned int>(key.size()));
    if (!pElement) {
        insertElement(new CCDictElement(key, pObject), false);
    } else if (pElement->object != pObject) {
        // The new entry is added before the old one goes (the key is in the
        // table twice for that moment, with no lookup between): a refused
        // allocation leaves the old value, and the new one is held before the
        // old, which may own it, is released.
        insertElement(new CCDictElement(key, pObject), false);
        removeObjectForElememt(pElement);
    }
}

void CCDictionary::setObject(CCObject* pObject, int key)
{
    if (!pObject) {
        return;
    }
    if (keyKind == kCCDictUnknown) {
        keyKind = kCCDictInt;
    }
    CCDictElement* pElement = findElement(&key, sizeof(key));
    if (!pElement) {
        insertElement(new CCDictElement(key, pObject), true);
    } else if (pElement->object != pObject) {
        // Same order as for string keys. If 7 maps to A and B is set, two entries for 7 exist for
        // a moment; the old one is then removed by its element pointer, not by key, so B's entry
        // stays.
        insertElement(new CCDictElement(key, pObject), true);
        removeObjectForElememt(pElement);
    }
}

void CCDictionary::removeObjectForKey(const std::string& key)
{
    if (keyKind == kCCDictUnknown) {
        return;
    }
    // A key that is not there gives a null element, which the removal ignores.
    removeObjectForElememt(findElement(key.data(), static_cast<unsigned int>(key.size())));
}

void CCDictionary::removeObjectForKey(int key)
{
    if (keyKind == kCCDictUnknown) {
        return;
    }
    removeObjectForElememt(findElement(&key, sizeof(key)));
}

void CCDictionary::removeObjectsForKeys(CCArray* pKeyArray)
{
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pKeyArray, pObj)
    {
        // The cast is unchecked: every element of pKeyArray must be a CCString, as allKeys() of a
        // string-keyed dictionary returns. A null array is skipped by the macro.
        CCString* pStr = static_cast<CCString*>(pObj);
        removeObjectForKey(pStr->text);
    }
}

void CCDictionary::removeObjectForElememt(CCDictElement* pElement)
{
    if (!pElement) {
        return;
    }
    // The entry is unlinked before the release, so code run by the object's destructor no longer
    // finds it here. The element goes last, since it holds the pointer being released.
    HASH_DELETE(hashHandle, elements, pElement);
    pElement->object->release();
    delete pElement;
}

void CCDictionary::removeAllObjects()
{
    CCDictElement* pElement = nullptr;
    CCDictElement* pTmp = nullptr;
    // HASH_ITER reads the next element into pTmp before the body runs, which is what lets the
    // current one be deleted inside the loop.
    HASH_ITER(hashHandle, elements, pElement, pTmp)
    {
        HASH_DELETE(hashHandle, elements, pElement);
        pElement->object->release();
        delete pElement;
    }
}

CCObject* CCDictionary::copyWithZone(CCZone* pZone)
{
    // Marks this dictionary as being copied until the function returns, so a value that contains
    // it ends the recursion.
    CCCopyGuard guard(this);
    if (guard.reentered()) {
        // a container inside itself: the copy refers to it
        retain();
        return this;
    }
    CCDictionary* pNew = new CCDictionary();
    CCDictElement* pElement = nullptr;
    CCDictElement* pTmp = nullptr;
    if (keyKind == kCCDictStr) {
        HASH_ITER(hashHandle, elements, pElement, pTmp)
        {
            // The copy arrives with one reference and setObject() adds another, so releasing it
            // leaves the new dictionary as its owner. If a value yields no copy, setObject()
            // ignores the null and its key is missing from the result.
            CCObject* pCopy = pElement->object->copy();
            pNew->setObject(pCopy, pElement->key);
            CC_SAFE_RELEASE(pCopy);
        }
    } else if (keyKind == kCCDictInt) {
        HASH_ITER(hashHandle, elements, pElement, pTmp)
        {
            CCObject* pCopy = pElement->object->copy();
            pNew->setObject(pCopy, pElement->intKey);
            CC_SAFE_RELEASE(pCopy);
        }
    }
    return pNew;
}

void CCDictionary::acceptVisitor(CCDataVisitor& visitor)
{
    // The type of this selects the visitor's CCDictionary overload.
    visitor.visit(this);
}

NS_CC_END
