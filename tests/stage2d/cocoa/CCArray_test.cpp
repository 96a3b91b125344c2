/*
 * Tests the object array and the C-style storage functions beneath it: growth, order of elements,
 * reference counts, copying, and lists reserved to their owner. The fixture holds one reference to
 * each of ten named objects, and tests put these into arrays that are mostly autoreleased.
 * Teardown pops the pool, which lets those arrays go, and then expects every object back at a
 * count of 1. A retain or release out of balance on a fixture object therefore fails a test even
 * where its body checks no counts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"

using namespace stage2d;

namespace {

// A copyable value that logs its releases by name.
class Named : public CCObject {
public:
    Named(std::string name, std::vector<std::string>* log = nullptr) : name(std::move(name)), log(log) {}
    // The added apostrophe tells a copy from its original: "a" becomes "a'". The caller owns the
    // returned reference.
    CCObject* copyWithZone(CCZone*) override { return new Named(name + "'", log); }
    // Equality goes by name, not by address. The cast yields null for a null or differently typed
    // argument, which then counts as unequal.
    bool isEqual(const CCObject* other) override
    {
        const Named* n = dynamic_cast<const Named*>(other);
        return n && n->name == name;
    }
    std::string name;
    std::vector<std::string>* log;
};

// Records the array's count at the moment each element is released.
class CountWatcher : public CCObject {
public:
    // Both pointers are borrowed, so the array and the vector must outlive the watcher.
    CountWatcher(_ccArray* arr, std::vector<unsigned>* seen) : arr(arr), seen(seen) {}
    ~CountWatcher() override { seen->push_back(arr->count); }
    _ccArray* arr;
    std::vector<unsigned>* seen;
};

// The cast below is unchecked, so the array may hold nothing but Named objects.
std::vector<std::string> names(CCArray* a)
{
    std::vector<std::string> out;
    CCObject* o = nullptr;
    CCARRAY_FOREACH(a, o)
    {
        out.push_back(static_cast<Named*>(o)->name);
    }
    return out;
}

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names run from "a" to "j", so items[9] is "j", which several tests use as the
        // element that is absent.
        for (int i = 0; i < 10; ++i) {
            items.push_back(new Named(std::string(1, static_cast<char>('a' + i))));
        }
    }
    void TearDown() override
    {
        // The pop has to come before the counts are read, because autoreleased arrays still hold
        // references to the items until then.
        CCPoolManager::sharedPoolManager()->pop();
        for (Named* n : items) {
            EXPECT_EQ(n->retainCount(), 1u) << n->name << " has a leaked or lost reference";
            n->release();
        }
        CCPoolManager::purgePoolManager();
    }
    std::vector<Named*> items;
};

} // namespace

TEST_F(ArrayTest, CapacityRules)
{
    // A requested capacity of 0 is raised to 1. Freeing also sets the caller's pointer to null, as
    // checked below.
    _ccArray* raw = ccArrayNew(0);
    EXPECT_EQ(raw->capacity, 1u);
    ccArrayFree(raw);
    EXPECT_EQ(raw, nullptr);

    _ccCArray* values = ccCArrayNew(0);
    EXPECT_EQ(values->capacity, 1u);
    ccCArrayFree(values);

    EXPECT_EQ(CCArray::createWithCapacity(0)->capacity(), 1u);

    CCArray* four = CCArray::createWithCapacity(4);
    for (int i = 0; i < 4; ++i) {
        four->addObject(items[i]);
    }
    EXPECT_EQ(four->capacity(), 4u);
    // Storage doubles only when an element no longer fits: four fill the capacity of 4, and the
    // fifth takes it to 8.
    four->addObject(items[4]);
    EXPECT_EQ(four->capacity(), 8u);

    CCArray* nine = CCArray::create();
    for (int i = 0; i < 9; ++i) {
        nine->addObject(items[i]);
    }
    CCArray* target = CCArray::create();
    target->addObjectsFromArray(nine);
    // Room for nine elements is found by doubling, 8 to 16, rather than by reserving exactly nine.
    EXPECT_EQ(target->capacity(), 16u);
    EXPECT_EQ(target->count(), 9u);
}

TEST_F(ArrayTest, ShrinkRules)
{
    struct Case { unsigned capacity, count, expected; };
    // Shrinking goes down to the count but not below 1: capacity 8 with 3 elements becomes 3, and
    // with none becomes 1.
    for (Case c : { Case{ 1, 0, 1 }, Case{ 8, 0, 1 }, Case{ 8, 3, 3 }, Case{ 4, 4, 4 } }) {
        CCArray* a = CCArray::createWithCapacity(c.capacity);
        for (unsigned i = 0; i < c.count; ++i) {
            a->addObject(items[i]);
        }
        a->reduceMemoryFootprint();
        EXPECT_EQ(a->capacity(), c.expected) << "capacity " << c.capacity << " count " << c.count;
    }
}

TEST_F(ArrayTest, ValueArrayAlwaysKeepsAFreeSlot)
{
    _ccCArray* v = ccCArrayNew(1);
    // The single slot would now be full, so the capacity goes to 2 at once. Growth happens when
    // the count reaches the capacity, not on the insertion after that.
    ccCArrayInsertValueAtIndex(v, items[0], 0);
    EXPECT_EQ(v->capacity, 2u);
    for (int i = 1; i < 10; ++i) {
        ccCArrayAppendValue(v, items[i]);
        EXPECT_LT(v->count, v->capacity);
    }
    ccCArrayInsertValueAtIndex(v, items[9], 0);
    EXPECT_LT(v->count, v->capacity);
    EXPECT_EQ(v->items[0], items[9]);
    EXPECT_EQ(v->items[1], items[0]);
    EXPECT_TRUE(ccCArrayContainsValue(v, items[5]));
    ccCArrayRemoveValue(v, items[5]);
    EXPECT_FALSE(ccCArrayContainsValue(v, items[5]));
    // Ten values plus the one inserted at the front make 11, and the removal brings the count back
    // to 10.
    EXPECT_EQ(v->count, 10u);
    ccCArrayRemoveValue(v, nullptr);  // absent: nothing
    EXPECT_EQ(v->count, 10u);
    ccCArrayFree(v);
}

TEST_F(ArrayTest, RemovalKeepsOrderAndReleasesTheFirstOccurrence)
{
    CCArray* a = CCArray::create();
    a->addObject(items[0]);
    a->addObject(items[1]);
    a->addObject(items[0]);
    a->addObject(items[2]);
    // One reference belongs to the fixture and one to each of the two slots holding the object.
    EXPECT_EQ(items[0]->retainCount(), 3u);
    a->removeObject(items[0]);
    EXPECT_EQ(items[0]->retainCount(), 2u);
    // From a, b, a, c the first "a" goes and the rest move down in order; the second "a" keeps its
    // slot and its reference.
    EXPECT_EQ(names(a), (std::vector<std::string>{ "b", "a", "c" }));

    a->removeObject(items[0], false);  // no release: the caller takes that reference
    EXPECT_EQ(items[0]->retainCount(), 2u);
    items[0]->release();
    a->removeObject(items[9]);  // absent: nothing
    EXPECT_EQ(a->count(), 2u);

    a->addObject(items[3]);
    a->addObject(items[4]);
    // Before this call the order is b, c, d, e. Moving "e" into slot 0 avoids shifting the others
    // but gives up the order.
    a->fastRemoveObjectAtIndex(0);  // last element fills the hole
    EXPECT_EQ(names(a), (std::vector<std::string>{ "e", "c", "d" }));
    a->removeLastObject();
    EXPECT_EQ(names(a), (std::vector<std::string>{ "e", "c" }));
    EXPECT_EQ(a->indexOfObject(items[2]), 1u);
    // Index 0 is a valid result, so absence is reported as the largest unsigned value.
    EXPECT_EQ(a->indexOfObject(items[9]), UINT_MAX);
}

// An array that holds itself, and that nothing else holds, lets go of
// itself only once the removal is done (a script may put an array into
// itself).
TEST_F(ArrayTest, AnArrayRemovingItselfWhenNothingElseHoldsItFinishesTheRemovalFirst)
{
    // Each call takes out the array's own entry, which sits at index 1 after items[0].
    const std::pair<const char*, std::function<void(CCArray*)>> cases[] = {
        {"fastRemoveObjectAtIndex", [](CCArray* a) { a->fastRemoveObjectAtIndex(1); }},
        {"fastRemoveObject", [](CCArray* a) { a->fastRemoveObject(a); }},
        {"removeObjectAtIndex", [](CCArray* a) { a->removeObjectAtIndex(1); }},
        {"removeObject", [](CCArray* a) { a->removeObject(a); }},
        {"removeLastObject", [](CCArray* a) { a->removeLastObject(); }},
        {"removeAllObjects", [](CCArray* a) { a->removeAllObjects(); }},
        {"replaceObjectAtIndex", [this](CCArray* a) { a->replaceObjectAtIndex(1, items[1]); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        CCArray* a = new CCArray();
        a->addObject(items[0]);
        a->addObject(a);
        // Creation gives one reference and adding the array to itself a second; this drops the
        // first, leaving the array as its own sole holder.
        a->release();
        EXPECT_EQ(1u, a->retainCount()) << "only itself";
        // The call gives up the last reference, so the array must not be touched afterwards.
        // Teardown then shows whether items[0] and items[1] were released as well.
        c.second(a);
    }
}

TEST_F(ArrayTest, ReplaceAlwaysReleasesTheOldElement)
{
    CCArray* a = CCArray::create(items[0], items[1], items[2], nullptr);
    // Unlike in removeObject, passing false does not keep the old element's reference alive: "b"
    // drops back to 1, and "f" rises to 2.
    a->replaceObjectAtIndex(1, items[5], false);
    EXPECT_EQ(names(a), (std::vector<std::string>{ "a", "f", "c" }));
    EXPECT_EQ(items[1]->retainCount(), 1u);
    EXPECT_EQ(items[5]->retainCount(), 2u);
}

TEST_F(ArrayTest, ExchangeAndReverse)
{
    CCArray* a = CCArray::create(items[0], items[1], items[2], items[3], items[4], nullptr);
    a->exchangeObject(items[0], items[9]);  // one absent: unchanged
    EXPECT_EQ(names(a), (std::vector<std::string>{ "a", "b", "c", "d", "e" }));
    a->exchangeObject(items[0], items[1]);
    EXPECT_EQ(names(a), (std::vector<std::string>{ "b", "a", "c", "d", "e" }));
    // This undoes the previous exchange, so the reversal starts from a, b, c, d, e.
    a->exchangeObjectAtIndex(0, 1);
    a->reverseObjects();
    EXPECT_EQ(names(a), (std::vector<std::string>{ "e", "d", "c", "b", "a" }));
    a->insertObject(items[9], 2);
    EXPECT_EQ(names(a), (std::vector<std::string>{ "e", "d", "j", "c", "b", "a" }));
    EXPECT_EQ(a->lastObject(), items[0]);
    EXPECT_EQ(CCArray::create()->lastObject(), nullptr);
    EXPECT_EQ(CCArray::create()->randomObject(), nullptr);
    // The pick varies from run to run, so only membership can be checked.
    EXPECT_TRUE(a->containsObject(a->randomObject()));
}

TEST_F(ArrayTest, VariadicCreateStopsAtNull)
{
    // items[2] comes after the terminator and is not added.
    CCArray* a = CCArray::create(items[0], items[1], nullptr, items[2]);
    EXPECT_EQ(names(a), (std::vector<std::string>{ "a", "b" }));
    // A null first argument gives no array at all, not an empty one.
    EXPECT_EQ(CCArray::create(static_cast<CCObject*>(nullptr)), nullptr);
    EXPECT_EQ(names(CCArray::createWithObject(items[3])), (std::vector<std::string>{ "d" }));
}

TEST_F(ArrayTest, DeepCopyHoldsNewObjectsOnce)
{
    CCArray* a = CCArray::create(items[0], items[1], nullptr);
    CCArray* copy = CCArray::createWithArray(a);
    ASSERT_EQ(copy->count(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_NE(copy->objectAtIndex(i), a->objectAtIndex(i));
        // A count of 1 means the copy's array is the sole holder; the reference that came with
        // creating each element has been given up.
        EXPECT_EQ(copy->objectAtIndex(i)->retainCount(), 1u);
    }
    EXPECT_EQ(names(copy), (std::vector<std::string>{ "a'", "b'" }));
    EXPECT_EQ(copy->capacity(), 2u);
    // The result of copy() belongs to the caller and is not in the pool, hence the release below.
    CCArray* empty = static_cast<CCArray*>(CCArray::create()->copy());
    EXPECT_EQ(empty->capacity(), 1u);
    empty->release();
}

TEST_F(ArrayTest, EqualityComparesCountsFirst)
{
    CCArray* ab = CCArray::create(items[0], items[1], nullptr);
    CCArray* abc = CCArray::create(items[0], items[1], items[2], nullptr);
    CCArray* ab2 = CCArray::create(items[0], items[1], nullptr);
    CCArray* ac = CCArray::create(items[0], items[2], nullptr);
    EXPECT_TRUE(ab->isEqualToArray(ab2));
    // The first two elements match, so only the differing counts can make these arrays unequal.
    EXPECT_FALSE(ab->isEqualToArray(abc));  // longer other
    EXPECT_FALSE(abc->isEqualToArray(ab));  // shorter other: no read past its end
    EXPECT_FALSE(ab->isEqualToArray(ac));
    EXPECT_TRUE(CCArray::create()->isEqualToArray(CCArray::create()));
}

TEST_F(ArrayTest, RemoveAllReleasesLastFirstWithTheCountAlreadyLowered)
{
    std::vector<unsigned> seen;
    _ccArray* raw = ccArrayNew(4);
    for (int i = 0; i < 3; ++i) {
        CountWatcher* w = new CountWatcher(raw, &seen);
        ccArrayAppendObject(raw, w);
        // This leaves the array as the watcher's only holder, so the destructor runs inside the
        // removal below.
        w->release();
    }
    ccArrayRemoveAllObjects(raw);
    // Each count is lowered before the release, so a destructor sees an array that no longer
    // includes its object. Lowering it afterwards would record 3, 2, 1.
    EXPECT_EQ(seen, (std::vector<unsigned>{ 2, 1, 0 }));
    ccArrayFree(raw);
}

TEST_F(ArrayTest, RemoveArrayAndForEachWalks)
{
    CCArray* a = CCArray::create(items[0], items[1], items[2], items[1], nullptr);
    CCArray* minus = CCArray::create(items[1], items[9], nullptr);
    a->removeObjectsInArray(minus);
    // Each listed object removes one occurrence, so from a, b, c, b the second "b" stays; the
    // absent "j" changes nothing.
    EXPECT_EQ(names(a), (std::vector<std::string>{ "a", "c", "b" }));

    std::vector<std::string> reversed;
    CCObject* o = nullptr;
    CCARRAY_FOREACH_REVERSE(a, o)
    {
        reversed.push_back(static_cast<Named*>(o)->name);
    }
    EXPECT_EQ(reversed, (std::vector<std::string>{ "b", "c", "a" }));

    CCArray* none = nullptr;
    int visits = 0;
    // Walking a null array is allowed and visits nothing, just like an empty one.
    CCARRAY_FOREACH(none, o) { ++visits; }
    CCARRAY_FOREACH(CCArray::create(), o) { ++visits; }
    EXPECT_EQ(visits, 0);

    a->removeAllObjects();
    EXPECT_EQ(a->count(), 0u);
    // Emptying the array keeps its storage; giving memory back takes reduceMemoryFootprint.
    EXPECT_EQ(a->capacity(), 4u);
}

TEST_F(ArrayTest, InitReplacesTheStorage)
{
    CCArray* a = CCArray::create(items[0], items[1], nullptr);
    // Initialising an array already in use drops its old elements, and teardown confirms that
    // their references were released.
    a->initWithCapacity(0);
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(a->capacity(), 1u);
    a->initWithObject(items[2]);
    EXPECT_EQ(names(a), (std::vector<std::string>{ "c" }));
}

// A list its owner keeps: the owner changes it through its storage, anyone
// else reads and counts it; a change through any call of the array's stops
// the program (a script error when a script led there) before anything
// changed.
TEST_F(ArrayTest, AKeptListChangesOnlyThroughItsStorage)
{
    CCArray* kept = CCArray::create(items[0], items[1], nullptr);
    kept->setKeptByOwner(true);
    // The storage function does not go through the array's own methods, so the mark set above does
    // not stop it.
    ccArrayAppendObjectWithResize(kept->storage, items[2]);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(kept->indexOfObject(items[1]), 1u);
    EXPECT_TRUE(kept->containsObject(items[2]));
    EXPECT_EQ(kept->lastObject(), items[2]);
    CCArray* copy = CCArray::createWithArray(kept);
    // The mark is not copied, so the copy can be changed freely while the kept list stays at
    // three.
    EXPECT_FALSE(copy->isKeptByOwner());
    copy->removeAllObjects();
    EXPECT_EQ(kept->count(), 3u);

    // The death checks treat this text as a regular expression, so the parentheses are escaped.
    // Each message starts with the name of the refused method.
    const std::string refusal = "on a list a node keeps of its own \\(its children\\)";
    // The statement runs in a child process, so the test itself goes on after each stop.
    EXPECT_DEATH(kept->addObject(items[3]), "addObject " + refusal);
    EXPECT_DEATH(kept->removeAllObjects(), "removeAllObjects " + refusal);
    EXPECT_DEATH(kept->insertObject(items[3], 0), "insertObject " + refusal);
    EXPECT_DEATH(kept->removeObjectAtIndex(0), "removeObjectAtIndex " + refusal);
    EXPECT_DEATH(kept->exchangeObjectAtIndex(0, 1), "exchangeObjectAtIndex " + refusal);
    EXPECT_DEATH(kept->reduceMemoryFootprint(), "reduceMemoryFootprint " + refusal);
    EXPECT_DEATH(kept->initWithCapacity(1), "initWithCapacity " + refusal);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"a", "b", "c"}));

    ccArrayRemoveAllObjects(kept->storage);
    EXPECT_EQ(kept->count(), 0u);
}
