/*
 * Checks how CCDictionary and CCSet order their entries, count references and copy themselves.
 * Many values are Tracked objects on the stack, whose retain count starts at 1 and rises by one
 * for each container entry holding them, so the counts show who owns what. Such objects must
 * outlive the containers that refer to them, which is why the tests empty the containers or drain
 * the pool before returning. Helpers turn a walk into a vector, so one comparison covers both
 * content and order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCSet.h"
#include "cocoa/CCString.h"

using namespace stage2d;

namespace {

// Counts its own destructions.
class Tracked : public CCObject {
public:
    explicit Tracked(int* deaths = nullptr) : m_deaths(deaths) {}
    ~Tracked() override
    {
        if (m_deaths) {
            ++*m_deaths;
        }
    }

private:
    int* m_deaths;
};

class PoolTest : public ::testing::Test {
protected:
    void TearDown() override { CCPoolManager::purgePoolManager(); }
    // Runs the autorelease pool, as the end of a frame does.
    void drain() { CCPoolManager::sharedPoolManager()->pop(); }
};

using DictionaryTest = PoolTest;
using SetTest = PoolTest;

std::vector<std::string> strKeys(CCDictionary* d)
{
    std::vector<std::string> out;
    CCDictElement* el = nullptr;
    CCDICT_FOREACH(d, el)
    {
        out.push_back(el->getKey());
    }
    return out;
}

std::vector<int> intKeys(CCDictionary* d)
{
    std::vector<int> out;
    CCDictElement* el = nullptr;
    CCDICT_FOREACH(d, el)
    {
        out.push_back(el->getIntKey());
    }
    return out;
}

std::vector<std::string> texts(CCArray* a)
{
    std::vector<std::string> out;
    CCObject* o = nullptr;
    CCARRAY_FOREACH(a, o)
    {
        out.push_back(static_cast<CCString*>(o)->getCString());
    }
    return out;
}

} // namespace

TEST_F(DictionaryTest, NewDictionaryIsEmptyAndKindless)
{
    CCDictionary* d = CCDictionary::create();
    EXPECT_EQ(d->count(), 0u);
    EXPECT_EQ(d->elements, nullptr);
    EXPECT_EQ(d->getKeyKind(), CCDictionary::kCCDictUnknown);
    EXPECT_EQ(d->objectForKey("k"), nullptr);
    // A literal 0 is an exact match for the int overload, so this looks up the integer key 0 and
    // not a null text pointer.
    EXPECT_EQ(d->objectForKey(0), nullptr);
    EXPECT_EQ(d->allKeys(), nullptr);
    EXPECT_EQ(d->allKeysForObject(d), nullptr);

    // Removal and null values leave the kind unset.
    d->removeObjectForKey("k");
    d->removeObjectForKey(3);
    d->removeObjectForElememt(nullptr);
    d->setObject(nullptr, "k");
    EXPECT_EQ(d->getKeyKind(), CCDictionary::kCCDictUnknown);
    EXPECT_EQ(d->count(), 0u);

    // A missing key yields an empty string object rather than null, so callers can chain
    // getCString() directly.
    const CCString* v = d->valueForKey("k");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->getCString(), "");
    d->removeAllObjects();
    EXPECT_EQ(d->count(), 0u);
}

TEST_F(DictionaryTest, ReplacingMovesKeyLastAndReleasesOldValueOnce)
{
    Tracked a, b, c;
    CCDictionary* d = CCDictionary::create();
    d->setObject(&a, "k");
    d->setObject(&b, "j");
    EXPECT_EQ(a.retainCount(), 2u);
    // Replacing by a different object acts as a removal and an append: a falls from 2 to 1, c
    // rises to 2, and the order turns from k, j to j, k.
    d->setObject(&c, "k");
    EXPECT_EQ(strKeys(d), (std::vector<std::string>{"j", "k"}));
    EXPECT_EQ(a.retainCount(), 1u);
    EXPECT_EQ(c.retainCount(), 2u);
    EXPECT_EQ(d->objectForKey("k"), &c);

    // Setting the same object again keeps its single reference and its place.
    d->setObject(&c, "k");
    // j is first at this point, so a reinsertion here would turn the order into k, j.
    d->setObject(&b, "j");
    EXPECT_EQ(c.retainCount(), 2u);
    EXPECT_EQ(b.retainCount(), 2u);
    EXPECT_EQ(strKeys(d), (std::vector<std::string>{"j", "k"}));
    EXPECT_EQ(d->count(), 2u);

    // The dictionary waits in the pool while a, b and c sit on the stack, so it is emptied and
    // drained while they still exist.
    d->removeAllObjects();
    EXPECT_EQ(d->elements, nullptr);
    EXPECT_EQ(b.retainCount(), 1u);
    EXPECT_EQ(c.retainCount(), 1u);
    drain();
}

TEST_F(DictionaryTest, ReplacingAValueByOneItOwnsIsSafe)
{
    // The new value lives only through the old one until the swap is done.
    int deaths = 0;
    CCDictionary* outer = new CCDictionary();
    CCDictionary* inner = new CCDictionary();
    Tracked* leaf = new Tracked(&deaths);
    inner->setObject(leaf, "leaf");
    leaf->release();
    outer->setObject(inner, "k");
    inner->release();

    // Storing leaf destroys inner, which gives up the only reference to leaf. The dictionary must
    // therefore retain the new value before it releases the old one; the other way round leaf
    // would die during the call.
    outer->setObject(leaf, "k");
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(outer->objectForKey("k"), leaf);
    EXPECT_EQ(leaf->retainCount(), 1u);
    outer->release();
    EXPECT_EQ(deaths, 1);
}

TEST_F(DictionaryTest, WalkMayRemoveTheCurrentEntry)
{
    CCDictionary* d = CCDictionary::create();
    std::vector<Tracked*> values;
    for (int i = 0; i < 6; ++i) {
        values.push_back(new Tracked());
        d->setObject(values.back(), "k" + std::to_string(i));
    }

    // Drop every other entry while walking; the rest keep their order.
    int i = 0;
    std::vector<std::string> seen;
    CCDictElement* el = nullptr;
    CCDICT_FOREACH(d, el)
    {
        seen.push_back(el->getStrKey());
        // Removes k0, k2 and k4. The entry is gone when the body ends, so the walk has to know its
        // successor beforehand.
        if (i++ % 2 == 0) {
            d->removeObjectForElememt(el);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k5"}));
    EXPECT_EQ(strKeys(d), (std::vector<std::string>{"k1", "k3", "k5"}));

    // An entry added while the last one is visited is not visited itself.
    seen.clear();
    Tracked extra;
    CCDICT_FOREACH(d, el)
    {
        seen.push_back(el->getStrKey());
        if (el->getKey() == "k5") {
            d->setObject(&extra, "late");
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"k1", "k3", "k5"}));
    EXPECT_EQ(strKeys(d), (std::vector<std::string>{"k1", "k3", "k5", "late"}));

    // Removing every entry by key during the walk empties the table.
    CCDICT_FOREACH(d, el)
    {
        d->removeObjectForKey(el->getKey());
    }
    EXPECT_EQ(d->count(), 0u);
    EXPECT_EQ(d->elements, nullptr);
    for (Tracked* t : values) {
        EXPECT_EQ(t->retainCount(), 1u);
        t->release();
    }
    EXPECT_EQ(extra.retainCount(), 1u);

    // A null dictionary walks nothing.
    CCDictionary* none = nullptr;
    int visits = 0;
    CCDICT_FOREACH(none, el)
    {
        ++visits;
    }
    EXPECT_EQ(visits, 0);
}

TEST_F(DictionaryTest, IntegerKeys)
{
    Tracked a, b, c;
    CCDictionary* d = CCDictionary::create();
    d->setObject(&a, 0);
    d->setObject(&b, -7);
    d->setObject(&c, 2147483647);
    EXPECT_EQ(d->getKeyKind(), CCDictionary::kCCDictInt);
    EXPECT_EQ(intKeys(d), (std::vector<int>{0, -7, 2147483647}));
    EXPECT_EQ(d->objectForKey(0), &a);
    EXPECT_EQ(d->objectForKey(-7), &b);
    EXPECT_EQ(d->objectForKey(7), nullptr);
    // b is stored under -7 but is no CCString, so the answer is the same empty string as for a
    // missing key.
    EXPECT_STREQ(d->valueForKey(-7)->getCString(), "");

    CCArray* keys = d->allKeys();
    ASSERT_EQ(keys->count(), 3u);
    EXPECT_EQ(static_cast<CCInteger*>(keys->objectAtIndex(1))->getValue(), -7);
    // The array is the only owner of the key object, so a key needed after the array is gone must
    // be retained.
    EXPECT_EQ(keys->objectAtIndex(1)->retainCount(), 1u);

    d->removeObjectForKey(-7);
    d->removeObjectForKey(99);
    EXPECT_EQ(intKeys(d), (std::vector<int>{0, 2147483647}));
    EXPECT_EQ(b.retainCount(), 1u);

    // The kind outlives removeAllObjects.
    d->removeAllObjects();
    EXPECT_EQ(d->getKeyKind(), CCDictionary::kCCDictInt);
    drain();
}

TEST_F(DictionaryTest, KeysOfTheOtherKindSearchTheSameBytes)
{
    Tracked a, b;
    // An integer key and a four-character text with the same bytes meet.
    int abcd = 0;
    // Copying the bytes avoids any dependence on byte order: abcd holds whatever number these four
    // characters form on the platform. The test needs a four-byte int.
    memcpy(&abcd, "abcd", 4);
    CCDictionary* ints = CCDictionary::create();
    ints->setObject(&a, abcd);
    EXPECT_EQ(ints->objectForKey("abcd"), &a);
    // Three bytes cannot match a four-byte key, nor can the decimal digits of the number,
    // 1684234849 on a little-endian machine.
    EXPECT_EQ(ints->objectForKey("abc"), nullptr);
    EXPECT_EQ(ints->objectForKey(std::to_string(abcd)), nullptr);

    // An integer entry in a string-keyed dictionary answers an empty key.
    CCDictionary* strs = CCDictionary::create();
    // The first key fixes the kind as text and emptying the dictionary does not reset it, so the
    // integer 5 below goes into a dictionary that still counts as string-keyed.
    strs->setObject(&a, "x");
    strs->removeAllObjects();
    strs->setObject(&b, 5);
    EXPECT_EQ(strs->getKeyKind(), CCDictionary::kCCDictStr);
    EXPECT_EQ(strs->objectForKey(5), &b);
    // allKeys goes by the kind of the dictionary and reads the text key of the entry, which is
    // empty for an integer entry.
    EXPECT_EQ(texts(strs->allKeys()), (std::vector<std::string>{""}));
    strs->removeAllObjects();
    ints->removeAllObjects();
    drain();
}

TEST_F(DictionaryTest, LongKeysAreKeptWhole)
{
    // Keys that share their last 256 characters stay separate entries, and a
    // key is found only by its whole text.
    const std::string tail(256, 't');
    // The lengths are 300, 300, 4256 and 256. The last key is the common tail itself, so a table
    // that kept only the last 256 characters would merge all four.
    const std::vector<std::string> keys = {
        "a" + std::string(43, '-') + tail,  // 300 characters
        "b" + std::string(43, '-') + tail,  // same length and tail
        std::string(4000, 'x') + tail,
        tail,
    };
    Tracked values[4];
    CCDictionary* d = CCDictionary::create();
    for (size_t i = 0; i < keys.size(); ++i) {
        d->setObject(&values[i], keys[i]);
    }
    EXPECT_EQ(d->count(), 4u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(d->objectForKey(keys[i]), &values[i]) << "key " << i;
    }
    EXPECT_EQ(strKeys(d), keys);
    EXPECT_EQ(texts(d->allKeys()), keys);
    EXPECT_EQ(d->objectForKey(keys[0].substr(1)), nullptr);

    // A replacement under a long key replaces only that entry.
    Tracked other;
    d->setObject(&other, keys[1]);
    EXPECT_EQ(d->count(), 4u);
    EXPECT_EQ(d->objectForKey(keys[0]), &values[0]);
    EXPECT_EQ(values[1].retainCount(), 1u);

    CCDictionary* strings = CCDictionary::create();
    strings->setObject(CCString::create("first"), keys[0]);
    strings->setObject(CCString::create("second"), keys[1]);
    CCDictionary* copy = CCDictionary::createWithDictionary(strings);
    EXPECT_EQ(strKeys(copy), (std::vector<std::string>{keys[0], keys[1]}));
    EXPECT_STREQ(copy->valueForKey(keys[1])->getCString(), "second");

    d->removeObjectForKey(keys[2]);
    EXPECT_EQ(d->objectForKey(keys[2]), nullptr);
    EXPECT_EQ(d->objectForKey(tail), &values[3]);
    d->removeAllObjects();
    drain();
}

TEST_F(DictionaryTest, KeysForObjectAndRemovingByKeyArray)
{
    Tracked a, b;
    CCDictionary* d = CCDictionary::create();
    d->setObject(&a, "one");
    d->setObject(&b, "two");
    // a is now held under two keys, so its count is 3; it falls to 2 when "one" is removed below.
    d->setObject(&a, "three");
    EXPECT_EQ(texts(d->allKeysForObject(&a)), (std::vector<std::string>{"one", "three"}));
    // A filled dictionary without a match gives an empty array, while an empty dictionary gives
    // null, so callers have to handle both.
    CCArray* none = d->allKeysForObject(d);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count(), 0u);

    d->removeObjectsForKeys(CCArray::create(CCString::create("one"), CCString::create("absent"),
                                            CCString::create("two"), nullptr));
    EXPECT_EQ(strKeys(d), (std::vector<std::string>{"three"}));
    EXPECT_EQ(a.retainCount(), 2u);
    EXPECT_EQ(b.retainCount(), 1u);
    d->removeObjectsForKeys(nullptr);

    // valueForKey answers strings only.
    d->setObject(CCInteger::create(3), "n");
    d->setObject(CCString::create("text"), "s");
    EXPECT_STREQ(d->valueForKey("s")->getCString(), "text");
    EXPECT_EQ(d->valueForKey("s"), d->objectForKey("s"));
    const CCString* n = d->valueForKey("n");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->getCString(), "");
    d->removeAllObjects();
    drain();
}

TEST_F(DictionaryTest, DeepCopyKeepsKeysOrderAndKind)
{
    CCDictionary* src = CCDictionary::create();
    // z, a, m is neither ascending nor descending, so finding it again in the copy proves
    // insertion order.
    for (const char* k : {"z", "a", "m"}) {
        src->setObject(CCString::create(std::string("v") + k), k);
    }
    // copy() returns an object the caller owns, not one in the pool, hence the release after the
    // checks.
    CCDictionary* dst = static_cast<CCDictionary*>(src->copy());
    EXPECT_EQ(dst->retainCount(), 1u);
    EXPECT_EQ(dst->getKeyKind(), CCDictionary::kCCDictStr);
    EXPECT_EQ(strKeys(dst), (std::vector<std::string>{"z", "a", "m"}));
    CCDictElement* el = nullptr;
    CCDICT_FOREACH(dst, el)
    {
        CCObject* original = src->objectForKey(el->getKey());
        EXPECT_NE(el->getObject(), original);
        EXPECT_TRUE(el->getObject()->isEqual(original));
        EXPECT_EQ(el->getObject()->retainCount(), 1u);
    }
    dst->release();

    CCDictionary* ints = CCDictionary::create();
    ints->setObject(CCString::create("x"), 9);
    ints->setObject(CCString::create("y"), -1);
    CCDictionary* intCopy = CCDictionary::createWithDictionary(ints);
    EXPECT_EQ(intCopy->getKeyKind(), CCDictionary::kCCDictInt);
    EXPECT_EQ(intKeys(intCopy), (std::vector<int>{9, -1}));
    EXPECT_STREQ(intCopy->valueForKey(-1)->getCString(), "y");

    // An empty source has no kind to pass on, and a null source gives null instead of an empty
    // dictionary.
    CCDictionary* blank = CCDictionary::createWithDictionary(CCDictionary::create());
    EXPECT_EQ(blank->getKeyKind(), CCDictionary::kCCDictUnknown);
    EXPECT_EQ(CCDictionary::createWithDictionary(nullptr), nullptr);
    drain();
}

TEST_F(DictionaryTest, ManyEntriesKeepInsertionOrderThroughGrowth)
{
    CCDictionary* d = new CCDictionary();
    std::vector<int> expected;
    for (int i = 0; i < 2000; ++i) {
        // 2003 is prime and does not divide 7919, so the 2000 keys are all different. They lie
        // between -1000 and 1002 in scattered order: i = 0, 1, 2 give -1000, 910, 817. A repeated
        // key would lower the count and move its entry to the end.
        int key = (i * 7919) % 2003 - 1000;
        d->setObject(CCInteger::create(i), key);
        expected.push_back(key);
    }
    EXPECT_EQ(d->count(), 2000u);
    EXPECT_EQ(intKeys(d), expected);
    for (int i = 0; i < 2000; i += 97) {
        EXPECT_EQ(static_cast<CCInteger*>(d->objectForKey(expected[i]))->getValue(), i);
    }
    drain();
    int deaths = 0;
    d->setObject(new Tracked(&deaths), 5000);
    // Gives up the reference from new and leaves that of the dictionary as the last one, so
    // releasing the dictionary destroys the value.
    d->objectForKey(5000)->release();
    d->release();
    EXPECT_EQ(deaths, 1);
}

TEST_F(SetTest, MembershipAndReferences)
{
    Tracked objs[3];
    CCSet* s = CCSet::create();
    EXPECT_EQ(s->anyObject(), nullptr);
    // Added in the order 2, 0, 1 but walked as 0, 1, 2: the walk follows the addresses, which rise
    // along an array. anyObject returns the first member in that order.
    for (Tracked* t : {&objs[2], &objs[0], &objs[1]}) {
        s->addObject(t);
    }
    s->addObject(&objs[1]);
    s->addObject(nullptr);
    EXPECT_EQ(s->count(), 3);
    EXPECT_EQ(objs[1].retainCount(), 2u);
    EXPECT_EQ(s->anyObject(), &objs[0]);

    std::vector<CCObject*> order(s->begin(), s->end());
    EXPECT_EQ(order, (std::vector<CCObject*>{&objs[0], &objs[1], &objs[2]}));

    Tracked stranger;
    s->removeObject(&stranger);
    s->removeObject(nullptr);
    EXPECT_EQ(stranger.retainCount(), 1u);
    EXPECT_FALSE(s->containsObject(&stranger));

    s->removeObject(&objs[0]);
    EXPECT_EQ(objs[0].retainCount(), 1u);
    EXPECT_FALSE(s->containsObject(&objs[0]));
    EXPECT_TRUE(s->containsObject(&objs[2]));
    EXPECT_EQ(s->anyObject(), &objs[1]);

    s->removeAllObjects();
    EXPECT_EQ(s->count(), 0);
    EXPECT_EQ(objs[1].retainCount(), 1u);
    EXPECT_EQ(objs[2].retainCount(), 1u);
    drain();
}

TEST_F(SetTest, CopiesShareMembersAndBelongToTheCaller)
{
    Tracked a, b;
    CCSet* s = new CCSet();
    s->addObject(&a);
    s->addObject(&b);

    CCSet* c = s->copy();
    CCSet* m = s->mutableCopy();
    CCSet constructed(*s);
    // Were the copies in the pool, draining would free them; a count of 1 afterwards shows that
    // the caller owns them.
    drain();
    EXPECT_EQ(c->retainCount(), 1u);
    EXPECT_EQ(m->retainCount(), 1u);
    // One reference from a itself plus one each from s, c, m and constructed makes 5.
    EXPECT_EQ(a.retainCount(), 5u);
    EXPECT_EQ(c->count(), 2);
    EXPECT_TRUE(m->containsObject(&b));

    // Members of the copy are independent of the original's later changes.
    s->removeObject(&a);
    EXPECT_TRUE(c->containsObject(&a));

    c->release();
    m->release();
    s->release();
    // Removing a from s and releasing c and m takes 5 down to 2; s no longer held a when it was
    // released.
    EXPECT_EQ(a.retainCount(), 2u);
    constructed.removeAllObjects();
    EXPECT_EQ(a.retainCount(), 1u);
    EXPECT_EQ(b.retainCount(), 1u);
}
