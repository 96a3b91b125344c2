/*
 * Checks how class tables resolve names through a chain of outer tables, when a table is copied
 * flat, and who keeps the tables alive. The first tests build tables with Create and compare the
 * pointers that Find returns; the slot tests pass a table pointer by reference, which the static
 * calls fill on demand. Objects made by the helper belong to the autorelease pool, while slots and
 * tables made with new are released by hand.
 */
#include <gtest/gtest.h>

#include "CCExtCore/CCCustomClass.h"
#include "CCXmlParser/CCXmlEmbedClassTable.h"
#include "cocoa/CCAutoreleasePool.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// Objects of this class serve only as distinct addresses, so CreateInstance has nothing to build
// and returns null.
class PlainClass : public CCCustomClass {
public:
    const char* GetClassType() const override { return "Plain"; }
    CCObject* CreateInstance(CCObject*) override { return nullptr; }
};

PlainClass* plain()
{
    return CreateAutoreleased<PlainClass>();
}

TEST(XmlEmbedClassTableTest, InnerTablesSeeThroughToTheOuterWithoutCopying)
{
    PlainClass* a = plain();
    PlainClass* b = plain();
    PlainClass* innerA = plain();
    CCXmlEmbedClassTable* outer = CCXmlEmbedClassTable::Create();
    outer->Add("a", a);
    outer->Add("b", plain());
    outer->Add("b", b);
    // A null class must leave no entry: the lookup of "none" gives null and the own count below
    // stays at 2, for "a" and "b".
    outer->Add("none", nullptr);
    CCXmlEmbedClassTable* inner = CCXmlEmbedClassTable::Create(outer);
    CCXmlEmbedClassTable* innermost = CCXmlEmbedClassTable::Create(inner);
    // Added after innermost was created, on purpose. Innermost still has to find innerA for "a",
    // which a snapshot taken at creation would miss.
    inner->Add("a", innerA);

    struct Case {
        CCXmlEmbedClassTable* table;
        const char* name;
        CCCustomClass* found;
    };
    const Case cases[] = {
        {outer, "a", a},           {outer, "b", b}, // the later class of a name replaces the earlier
        {outer, "none", nullptr},  {outer, "c", nullptr},
        {inner, "a", innerA},      {inner, "b", b}, // own entries first, then the outer table's
        {innermost, "a", innerA},  {innermost, "b", b},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found, c.table->Find(c.name)) << c.name;
    }
    EXPECT_EQ(2u, outer->GetOwnCount());
    EXPECT_EQ(1u, inner->GetOwnCount());
    EXPECT_EQ(0u, innermost->GetOwnCount());
    EXPECT_EQ(outer, inner->GetOuter());
    EXPECT_EQ(nullptr, outer->GetOuter());
}

TEST(XmlEmbedClassTableTest, CopyTakesEveryVisibleEntryNearestWinning)
{
    PlainClass* a = plain();
    PlainClass* b = plain();
    PlainClass* innerA = plain();
    CCXmlEmbedClassTable* outer = CCXmlEmbedClassTable::Create();
    outer->Add("a", a);
    outer->Add("b", b);
    CCXmlEmbedClassTable* inner = CCXmlEmbedClassTable::Create(outer);
    inner->Add("a", innerA);

    CCXmlEmbedClassTable* copy = CCXmlEmbedClassTable::Create();
    copy->CopyEntries(inner);
    // Copying from null or from itself must change nothing, so the count stays at 2: innerA for
    // "a", and b taken from the outer table.
    copy->CopyEntries(nullptr);
    copy->CopyEntries(copy);
    EXPECT_EQ(2u, copy->GetOwnCount());
    EXPECT_EQ(innerA, copy->Find("a"));
    EXPECT_EQ(b, copy->Find("b"));
}

TEST(XmlEmbedClassTableTest, ASlotGetsATableOnlyWhenAClassArrives)
{
    CCXmlEmbedClassTable* slot = nullptr;
    CCXmlEmbedClassTable::AddToSlot(slot, "none", nullptr);
    CCXmlEmbedClassTable::InheritIntoSlot(slot, nullptr);
    CCXmlEmbedClassTable::ShareIntoSlot(slot, nullptr);
    EXPECT_EQ(nullptr, slot);

    PlainClass* a = plain();
    CCXmlEmbedClassTable::AddToSlot(slot, "a", a);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(a, slot->Find("a"));
    CCXmlEmbedClassTable* before = slot;
    // A table linked to itself would be its own outer, and the lookup of a missing name would
    // never end. The pointer and the count must stay as they were.
    CCXmlEmbedClassTable::ShareIntoSlot(slot, slot);
    CCXmlEmbedClassTable::InheritIntoSlot(slot, slot);
    EXPECT_EQ(before, slot);
    EXPECT_EQ(1u, slot->GetOwnCount());
    slot->release();
}

TEST(XmlEmbedClassTableTest, SharingIntoASlotSeesThroughAndKeepsTheSlotsOwnClasses)
{
    PlainClass* a = plain();
    PlainClass* b = plain();
    PlainClass* ownB = plain();
    CCXmlEmbedClassTable* outer = CCXmlEmbedClassTable::Create();
    outer->Add("a", a);
    outer->Add("b", b);

    CCXmlEmbedClassTable* shared = nullptr;
    CCXmlEmbedClassTable::AddToSlot(shared, "b", ownB);
    CCXmlEmbedClassTable::ShareIntoSlot(shared, outer);
    EXPECT_EQ(outer, shared->GetOuter());
    EXPECT_EQ(1u, shared->GetOwnCount());
    EXPECT_EQ(a, shared->Find("a"));
    EXPECT_EQ(ownB, shared->Find("b"));

    CCXmlEmbedClassTable* inherited = nullptr;
    CCXmlEmbedClassTable::InheritIntoSlot(inherited, shared);
    // Inheriting flattens the chain: "a" from outer and ownB from shared become two own entries,
    // and no outer link remains.
    EXPECT_EQ(nullptr, inherited->GetOuter());
    EXPECT_EQ(2u, inherited->GetOwnCount());
    EXPECT_EQ(ownB, inherited->Find("b"));
    shared->release();
    inherited->release();
}

TEST(XmlEmbedClassTableTest, AnInnerTableKeepsItsOuterAlive)
{
    // A pool of its own lets the test drop its autoreleased objects at the pop below, in the
    // middle of the test.
    CCPoolManager::sharedPoolManager()->push();
    CCXmlEmbedClassTable* outer = new CCXmlEmbedClassTable();
    PlainClass* a = plain();
    outer->Add("a", a);
    CCXmlEmbedClassTable* inner = new CCXmlEmbedClassTable(outer);
    // Gives up the test's own reference. After the pop, a is reachable only through inner and then
    // outer, so Find succeeds only if each holds the next.
    outer->release();
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(a, inner->Find("a"));
    inner->release();
}

} // namespace
