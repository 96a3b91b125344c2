/*
 * Checks how CCCustomClass applies a list of properties to a new object, and how CCObjectRef
 * counts references to the object it holds. ThingClass keeps ZOrderProp entries in an array, and
 * CreateInstance runs ApplyPropList over them; each property writes what it did into the Thing,
 * where the test reads it back. Instances are autoreleased, so they last until the fixture pops
 * the pool.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CCExtCore/CCCustomClass.h"
#include "CCExtCore/CCObjectRef.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCInteger.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

class Thing : public CCObject {
public:
    int zOrder = 0;
    // zOrder shows only the last property applied; this list shows the order and that none ran
    // twice.
    std::vector<int> applied;
    CCObject* param = nullptr;
};

class ZOrderProp : public CCCustomProp {
public:
    explicit ZOrderProp(int z) : m_z(z) {}
    // The cast is unchecked, so this property may only be applied to a Thing.
    void Apply(CCObject* target, CCObject* param) override
    {
        Thing* thing = static_cast<Thing*>(target);
        thing->zOrder = m_z;
        thing->applied.push_back(m_z);
        thing->param = param;
    }

private:
    int m_z;
};

class ThingClass : public CCCustomClass {
public:
    // The array comes autoreleased; without this retain it would go at the next pool pop while the
    // class still points to it. The destructor gives the reference back.
    ThingClass() : m_props(CCArray::create()) { m_props->retain(); }
    ~ThingClass() override { m_props->release(); }

    void AddProp(CCObject* prop) { m_props->addObject(prop); }

    const char* GetClassType() const override { return "Thing"; }
    CCObject* CreateInstance(CCObject* param) override
    {
        Thing* thing = new Thing();
        thing->autorelease();
        ApplyPropList(m_props, thing, param);
        return thing;
    }

private:
    CCArray* m_props;
};

class CustomClassTest : public ::testing::Test {
protected:
    void TearDown() override { CCPoolManager::sharedPoolManager()->pop(); }
};

TEST_F(CustomClassTest, PropertiesApplyInTheOrderTheyWereAdded)
{
    ThingClass* cls = new ThingClass();
    for (int z : {1, 2}) {
        ZOrderProp* prop = new ZOrderProp(z);
        cls->AddProp(prop);
        // The array holds its own reference, so the test drops the one from `new`.
        prop->release();
    }
    cls->AddProp(CCInteger::create(99)); // not a property: skipped

    CCInteger* param = CCInteger::create(5);
    Thing* a = static_cast<Thing*>(cls->CreateInstance(param));
    Thing* b = static_cast<Thing*>(cls->CreateInstance(nullptr));
    EXPECT_STREQ(cls->GetClassType(), "Thing");
    // Both properties write zOrder, so the later one, 2, wins.
    EXPECT_EQ(a->zOrder, 2);
    EXPECT_EQ(a->applied, (std::vector<int>{1, 2}));
    EXPECT_EQ(a->param, param);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->applied, (std::vector<int>{1, 2})) << "each instance gets its own settings";
    EXPECT_EQ(b->param, nullptr);
    cls->release();

    // A null list and an empty one must both leave the target untouched.
    Thing loose;
    CCCustomClass::ApplyPropList(nullptr, &loose, nullptr);
    CCCustomClass::ApplyPropList(CCArray::create(), &loose, nullptr);
    EXPECT_TRUE(loose.applied.empty());
}

TEST_F(CustomClassTest, ObjectRefKeepsItsObjectRetained)
{
    CCObject* first = new CCObject();
    CCObject* second = new CCObject();
    CCObjectRef* ref = new CCObjectRef(first);
    EXPECT_EQ(ref->GetObject(), first);
    // One reference from `new` and one held by the ref.
    EXPECT_EQ(first->retainCount(), 2u);

    ref->ResetObject(first);
    EXPECT_EQ(first->retainCount(), 2u) << "resetting to the held object keeps it alive";
    ref->ResetObject(second);
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(second->retainCount(), 2u);
    ref->ResetObject(nullptr);
    EXPECT_EQ(ref->GetObject(), nullptr);
    EXPECT_EQ(second->retainCount(), 1u);

    // The held object may be the last reference: reset to it is still safe.
    CCObject* only = new CCObject();
    ref->ResetObject(only);
    only->release();
    // The ref now holds the only reference. Releasing the old object before retaining the new one
    // would destroy it here, which the earlier reset, made at a count of 2, could not reveal.
    ref->ResetObject(only);
    EXPECT_EQ(only->retainCount(), 1u);
    ref->release(); // releases `only`

    CCObjectRef empty(nullptr);
    EXPECT_EQ(empty.GetObject(), nullptr);
    first->release();
    second->release();
}

} // namespace
