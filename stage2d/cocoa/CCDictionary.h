#ifndef STAGE2D_COCOA_CCDICTIONARY_H
#define STAGE2D_COCOA_CCDICTIONARY_H

#include <string>

#include "cocoa/CCObject.h"
#include "support/data_support/ccHashTable.h"

NS_CC_BEGIN

class CCArray;
class CCDictionary;
class CCString;

// One entry of a dictionary, owned by it. A string entry keeps its whole key
// (integer key 0); an integer entry has an empty string key.
class CC_DLL CCDictElement {
public:
    const char* getStrKey() const { return key.c_str(); }
    const std::string& getKey() const { return key; }
    int getIntKey() const { return intKey; }
    CCObject* getObject() const { return object; }

    // The entry after this one in insertion order; null at the end.
    CCDictElement* next() const { return static_cast<CCDictElement*>(hashHandle.next); }

private:
    CCDictElement(const std::string& strKey, CCObject* pObject);
    CCDictElement(int iKey, CCObject* pObject);
    CCDictElement(const CCDictElement&) = delete;
    CCDictElement& operator=(const CCDictElement&) = delete;

    std::string key;
    int intKey;
    CCObject* object;

public:
    // Links of the hash table; the hashed bytes are the key text, or the
    // four bytes of intKey for an integer entry.
    UT_hash_handle hashHandle;

    friend class CCDictionary;
};

// Walks a dictionary in insertion order. The next entry is taken before the
// body runs, so the body may remove the current entry (and only that one).
#define CCDICT_FOREACH(__dict__, __el__)                                                       \
    for (::stage2d::CCDictElement* __dict_next__ =                                              \
             (((__el__) = (__dict__) ? (__dict__)->elements : nullptr) ? (__el__)->next()      \
                                                                       : nullptr);             \
         (__el__) != nullptr;                                                                  \
         (__el__) = __dict_next__, __dict_next__ = (__el__) ? (__el__)->next() : nullptr)

// A reference-counted map from string or integer keys to objects, walked in
// insertion order. The first setObject fixes the key kind; a dictionary is
// used with one kind only.
class CC_DLL CCDictionary : public CCObject {
public:
    enum CCDictType {
        kCCDictUnknown = 0,
        kCCDictStr,
        kCCDictInt
    };

    CCDictionary();
    CCDictionary(const CCDictionary&) = delete;
    CCDictionary& operator=(const CCDictionary&) = delete;
    ~CCDictionary();

    static CCDictionary* create();
    // Autoreleased deep copy; null for a null source.
    static CCDictionary* createWithDictionary(CCDictionary* srcDict);
    // The root dictionary of a property-list file; null when the file is
    // missing, unreadable or holds something else.
    static CCDictionary* createWithContentsOfFile(const char* pFileName);
    // The same, owned by the caller instead of autoreleased.
    static CCDictionary* createWithContentsOfFileThreadSafe(const char* pFileName);

    unsigned int count();

    // Null when empty; else new key objects (CCString or CCInteger, by the
    // dictionary's kind) in walk order.
    CCArray* allKeys();
    CCArray* allKeysForObject(CCObject* object);

    CCObject* objectForKey(const std::string& key);
    CCObject* objectForKey(int key);

    // The value when it is a CCString, else a new empty string.
    const CCString* valueForKey(const std::string& key);
    const CCString* valueForKey(int key);

    // A new key goes last in walk order; replacing a value moves its key last.
    // A null object is ignored.
    void setObject(CCObject* pObject, const std::string& key);
    void setObject(CCObject* pObject, int key);

    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(int key);
    // Removes the key of each CCString in the array.
    void removeObjectsForKeys(CCArray* pKeyArray);
    void removeObjectForElememt(CCDictElement* pElement);
    void removeAllObjects();

    CCDictType getKeyKind() const { return keyKind; }

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void acceptVisitor(CCDataVisitor& visitor) override;

    // Head of the hash table; null when empty.
    CCDictElement* elements;

private:
    CCDictElement* findElement(const void* keyBytes, unsigned int keyLen);
    // Adds pElement (taken) last and retains its object; a refused
    // allocation throws std::bad_alloc with the dictionary as it was.
    void insertElement(CCDictElement* pElement, bool bIntKey);
    CCObject* keyObjectFor(const CCDictElement* pElement) const;

    CCDictType keyKind;
};

NS_CC_END

#endif
