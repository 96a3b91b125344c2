/*
 * Keeps reference-counted tables of classes by name, linked from inner to outer, and passes
 * classes between them in two ways. Copying flattens a whole chain into one table's own
 * dictionary, while sharing puts a new table in front of the source and leaves the source's
 * entries where they are. The dictionary is made by the first Add, so the other methods accept a
 * table without one.
 */
#include "CCXmlParser/CCXmlEmbedClassTable.h"

#include "CCExtCore/CCCustomClass.h"
#include "cocoa/CCDictionary.h"

namespace stage2d {
namespace extension {

CCXmlEmbedClassTable::CCXmlEmbedClassTable(CCXmlEmbedClassTable* outer) : m_pClasses(nullptr), m_pOuter(outer)
{
    CC_SAFE_RETAIN(m_pOuter);
}

CCXmlEmbedClassTable::~CCXmlEmbedClassTable()
{
    CC_SAFE_RELEASE(m_pClasses);
    CC_SAFE_RELEASE(m_pOuter);
}

CCXmlEmbedClassTable* CCXmlEmbedClassTable::Create(CCXmlEmbedClassTable* outer)
{
    CCXmlEmbedClassTable* table = new CCXmlEmbedClassTable(outer);
    table->autorelease();
    return table;
}

void CCXmlEmbedClassTable::Add(const std::string& name, CCCustomClass* cls)
{
    if (!cls) {
        return;
    }
    if (!m_pClasses) {
        m_pClasses = new CCDictionary();
    }
    m_pClasses->setObject(cls, name);
}

CCCustomClass* CCXmlEmbedClassTable::Find(const std::string& name) const
{
    // The first table holding the name ends the search, even when its object fails the cast and
    // the answer is null.
    for (const CCXmlEmbedClassTable* table = this; table; table = table->m_pOuter) {
        if (table->m_pClasses) {
            if (CCObject* found = table->m_pClasses->objectForKey(name)) {
                return dynamic_cast<CCCustomClass*>(found);
            }
        }
    }
    return nullptr;
}

unsigned int CCXmlEmbedClassTable::GetOwnCount() const
{
    return m_pClasses ? const_cast<CCDictionary*>(m_pClasses)->count() : 0;
}

void CCXmlEmbedClassTable::CopyEntries(const CCXmlEmbedClassTable* other)
{
    if (!other || other == this) {
        return;
    }
    // outermost first, so that nearer entries replace farther ones
    CopyEntries(other->m_pOuter);
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(other->m_pClasses, element)
    {
        // Add ignores null, so an entry that is not a CCCustomClass is left out.
        Add(element->getStrKey(), dynamic_cast<CCCustomClass*>(element->getObject()));
    }
}

void CCXmlEmbedClassTable::AddToSlot(CCXmlEmbedClassTable*& slot, const std::string& name, CCCustomClass* cls)
{
    if (!cls) {
        return;
    }
    if (!slot) {
        // Not autoreleased: the reference from new belongs to the slot.
        slot = new CCXmlEmbedClassTable();
    }
    slot->Add(name, cls);
}

void CCXmlEmbedClassTable::InheritIntoSlot(CCXmlEmbedClassTable*& slot, CCXmlEmbedClassTable* from)
{
    if (!from || from == slot) {
        return;
    }
    if (!slot) {
        slot = new CCXmlEmbedClassTable();
    }
    slot->CopyEntries(from);
}

void CCXmlEmbedClassTable::ShareIntoSlot(CCXmlEmbedClassTable*& slot, CCXmlEmbedClassTable* from)
{
    if (!from || from == slot) {
        return;
    }
    // The new table retains `from` before the old slot is released, so `from` survives even if the
    // old table held its last reference.
    CCXmlEmbedClassTable* shared = new CCXmlEmbedClassTable(from);
    if (slot) {
        // These become own entries and so win over `from`: with "A" in both, Find returns the
        // slot's.
        shared->CopyEntries(slot);
        slot->release();
    }
    slot = shared;
}

} // namespace extension
} // namespace stage2d
