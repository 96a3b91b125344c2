#ifndef STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLEMBEDCLASSTABLE_H
#define STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLEMBEDCLASSTABLE_H

#include <string>

#include "cocoa/CCObject.h"

namespace stage2d {

class CCDictionary;

namespace extension {

class CCCustomClass;

// The classes a document declares inline ("Embed"), by name. The document
// embedded in another sees the classes its enclosing documents declared
// before it: its table looks in its own entries first, then in the outer
// table, which it keeps alive. Nothing is copied, so a file of many embeds
// costs what its own entries cost.
class CCXmlEmbedClassTable : public CCObject {
public:
    // `outer` (retained) may be null.
    explicit CCXmlEmbedClassTable(CCXmlEmbedClassTable* outer = nullptr);
    virtual ~CCXmlEmbedClassTable();

    static CCXmlEmbedClassTable* Create(CCXmlEmbedClassTable* outer = nullptr);

    // A later class of the same name replaces the earlier; null does
    // nothing.
    void Add(const std::string& name, CCCustomClass* cls);
    // The nearest entry of the name: this table's, then the outer ones'.
    CCCustomClass* Find(const std::string& name) const;
    // Every class `other` finds into this table's own entries, as a copy.
    void CopyEntries(const CCXmlEmbedClassTable* other);
    CCXmlEmbedClassTable* GetOuter() const { return m_pOuter; }
    // The entries of this table itself, the outer ones not counted.
    unsigned int GetOwnCount() const;

    // A reader state keeps its table in a slot that stays null until the
    // first class arrives; these make the table when needed.
    static void AddToSlot(CCXmlEmbedClassTable*& slot, const std::string& name, CCCustomClass* cls);
    // The slot gets a copy of every class `from` finds.
    static void InheritIntoSlot(CCXmlEmbedClassTable*& slot, CCXmlEmbedClassTable* from);
    // The slot's table becomes one that sees through to `from`, keeping the
    // slot's own entries: an inner document sees its encloser's classes
    // without copying them.
    static void ShareIntoSlot(CCXmlEmbedClassTable*& slot, CCXmlEmbedClassTable* from);

private:
    CCDictionary* m_pClasses;
    CCXmlEmbedClassTable* m_pOuter;
};

} // namespace extension
} // namespace stage2d

#endif
