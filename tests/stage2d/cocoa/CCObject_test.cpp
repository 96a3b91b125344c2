/*
 * Checks the reference-counting base object together with the autorelease pools and the listeners
 * hooked onto retain and release. Small probe classes count their own destructions or log hook
 * calls, so a test can tell when something died and what count a hook saw. Ownership is the shared
 * thread: a pool entry stands for one pending release, and a listener set holds one reference to a
 * listener it contains. The pool manager is shared by the whole process, so the fixture purges it
 * around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCObject.h"
#include "cocoa/CCObjectListener.h"

using namespace stage2d;

namespace {

// Counts its own destructions so tests can see when the pool deletes it.
class PoolTracked : public CCObject {
public:
    // The counter is borrowed and must outlive the object, because the destructor writes through
    // the pointer. Passing null turns counting off.
    explicit PoolTracked(int* deaths = nullptr) : m_deaths(deaths) {}
    ~PoolTracked() override
    {
        if (m_deaths) {
            ++*m_deaths;
        }
    }
    unsigned int autoreleaseCount() const { return m_uAutoReleaseCount; }

private:
    int* m_deaths;
};

// Records every hook call as "R<count>" (retaining) or "D<count>" (released),
// with the object's count as the hook sees it.
class RecordingListener : public CCObjectListener {
public:
    // The log belongs to the test. It has to be declared before a stack object that carries this
    // listener, so that it is destroyed after it.
    explicit RecordingListener(std::vector<std::string>* log, std::string type = "recording")
        : m_log(log), m_type(std::move(type)) {}
    const std::string& getType() const override { return m_type; }
    bool onRetaining(CCObject* p) override
    {
        m_log->push_back("R" + std::to_string(p->retainCount()));
        return detachOnNext;
    }
    bool onReleased(CCObject* p) override
    {
        m_log->push_back("D" + std::to_string(p->retainCount()));
        return detachOnNext;
    }
    // Both hooks return this flag; returning true asks the set to drop the listener after the
    // call.
    bool detachOnNext = false;

private:
    std::vector<std::string>* m_log;
    std::string m_type;
};

// Counts its own destruction.
class DyingListener : public CCObjectListener {
public:
    DyingListener(int* deaths, bool detach) : m_deaths(deaths), m_detach(detach) {}
    ~DyingListener() override { ++*m_deaths; }
    const std::string& getType() const override
    {
        // getType returns a reference, so the string needs static storage; a plain local would be
        // gone by the time the caller reads it.
        static const std::string type = "dying";
        return type;
    }
    bool onRetaining(CCObject*) override { ++calls; return m_detach; }
    bool onReleased(CCObject*) override { ++calls; return m_detach; }
    int calls = 0;

private:
    int* m_deaths;
    bool m_detach;
};

class ObjectModel : public ::testing::Test {
protected:
    // Purging beforehand matters as much as afterwards: PoolStackPushPop expects a pool count of 0
    // at its start.
    void SetUp() override { CCPoolManager::purgePoolManager(); }
    void TearDown() override { CCPoolManager::purgePoolManager(); }
};

} // namespace

TEST_F(ObjectModel, FreshObjectsCountOneAndTakeConsecutiveIds)
{
    CCObject* a = new CCObject();
    CCObject* b = new CCArray();
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_TRUE(a->isSingleReference());
    EXPECT_EQ(a->m_nLuaID, 0);
    EXPECT_EQ(b->m_uID, a->m_uID + 1);  // one counter across all classes
    EXPECT_GE(a->m_uID, 1u);
    a->release();
    b->release();
    EXPECT_STREQ(stage2dVersion(), "2.1.5");
}

TEST_F(ObjectModel, EqualityIsIdentityAndCopyIsNullWithoutOverride)
{
    CCObject a, b;
    EXPECT_TRUE(a.isEqual(&a));
    EXPECT_FALSE(a.isEqual(&b));
    EXPECT_EQ(a.copy(), nullptr);
}

TEST_F(ObjectModel, DrainDeletesUnretainedAndKeepsRetained)
{
    int deaths = 0;
    PoolTracked* loose = new PoolTracked(&deaths);
    PoolTracked* kept = new PoolTracked(&deaths);
    loose->autorelease();
    kept->autorelease();
    // The count goes 1 on creation, still 1 after autorelease, 2 here, and back to 1 when the pool
    // drains. The loose object drops from 1 to 0 and is deleted.
    kept->retain();
    EXPECT_EQ(loose->retainCount(), 1u);
    EXPECT_EQ(loose->autoreleaseCount(), 1u);

    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->retainCount(), 1u);
    EXPECT_EQ(kept->autoreleaseCount(), 0u);
    kept->release();
    EXPECT_EQ(deaths, 2);
}

TEST_F(ObjectModel, AutoreleasingTwiceReleasesTwice)
{
    int deaths = 0;
    PoolTracked* obj = new PoolTracked(&deaths);
    // Two pool entries mean two releases, so the object needs two references. With one, the second
    // release would reach an object already deleted.
    obj->retain();
    obj->autorelease();
    obj->autorelease();
    CCPoolManager* pm = CCPoolManager::sharedPoolManager();
    // The same object is listed twice; the pool does not merge duplicates.
    EXPECT_EQ(pm->currentPool()->count(), 2u);
    pm->pop();
    EXPECT_EQ(deaths, 1);
}

TEST_F(ObjectModel, PoolStackPushPop)
{
    CCPoolManager* pm = CCPoolManager::sharedPoolManager();
    pm->pop();  // nothing current yet: does nothing
    EXPECT_EQ(pm->poolCount(), 0u);

    int deaths = 0;
    (new PoolTracked(&deaths))->autorelease();  // creates the first pool
    CCAutoreleasePool* outer = pm->currentPool();
    ASSERT_NE(outer, nullptr);
    pm->push();
    CCAutoreleasePool* inner = pm->currentPool();
    EXPECT_NE(inner, outer);
    (new PoolTracked(&deaths))->autorelease();
    EXPECT_EQ(inner->count(), 1u);

    pm->pop();  // drains and removes the inner pool
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(pm->currentPool(), outer);
    EXPECT_EQ(pm->poolCount(), 1u);

    pm->pop();  // a single pool is cleared and stays current
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(pm->currentPool(), outer);
    EXPECT_EQ(pm->poolCount(), 1u);
}

TEST_F(ObjectModel, ObjectDeletedWhilePooledLeavesThePool)
{
    int deaths = 0;
    PoolTracked* obj = new PoolTracked(&deaths);
    // The extra references keep the entries covered, as two entries will be pending. Deleting
    // directly ignores the count, which is 3 here.
    obj->retain();
    obj->retain();
    obj->autorelease();
    obj->autorelease();
    CCAutoreleasePool* pool = CCPoolManager::sharedPoolManager()->currentPool();
    EXPECT_EQ(pool->count(), 2u);
    // The sole owner deletes it outright: both entries must go, unreleased.
    delete obj;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(pool->count(), 0u);
    // Popping now must touch nothing. An entry left behind would make the pool release freed
    // memory.
    CCPoolManager::sharedPoolManager()->pop();
}

TEST_F(ObjectModel, PurgeFinalisesEveryPool)
{
    int deaths = 0;
    (new PoolTracked(&deaths))->autorelease();
    CCPoolManager::sharedPoolManager()->push();
    (new PoolTracked(&deaths))->autorelease();
    CCPoolManager::purgePoolManager();
    EXPECT_EQ(deaths, 2);
}

TEST_F(ObjectModel, ListenersSeeCountsAroundEachChange)
{
    std::vector<std::string> log;
    CCObject* obj = new CCObject();
    RecordingListener* l = new RecordingListener(&log);
    obj->getListeners()->addListener(l);
    // The set took its own reference in addListener, so the test gives up the one from creation
    // and the listener now lives as long as its entry.
    l->release();

    obj->retain();   // sees 1 before the increment
    obj->release();  // sees 1 after the decrement
    obj->autorelease();  // array retain then release: R1, D1
    EXPECT_EQ(log, (std::vector<std::string>{ "R1", "D1", "R1", "D1" }));

    // Raises the count to 2, so the pool's release leaves 1 and the object survives for the final
    // check.
    obj->retain();
    CCPoolManager::sharedPoolManager()->pop();  // the pool's release: D1
    EXPECT_EQ(log.back(), "D1");
    // Comparing sizes as well as the last entry proves that the deleting release calls the hook
    // exactly once.
    size_t before = log.size();
    obj->release();  // deleted; the listener sees D0 first
    EXPECT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back(), "D0");
}

TEST_F(ObjectModel, DetachingHookIsCalledOnceAndTheNextStillRuns)
{
    int deaths = 0;
    std::vector<std::string> log;
    CCObject* obj = new CCObject();
    // After the release below, the set holds the last reference to this listener, so detaching it
    // also deletes it.
    DyingListener* first = new DyingListener(&deaths, true);
    RecordingListener* second = new RecordingListener(&log);
    obj->getListeners()->addListener(first);
    obj->getListeners()->addListener(second);
    first->release();
    second->release();

    obj->retain();
    EXPECT_EQ(deaths, 1);  // detached and deleted
    EXPECT_EQ(log, (std::vector<std::string>{ "R1" }));  // moved into slot 0, still called
    EXPECT_EQ(obj->getListeners()->count(), 1u);
    // Two references are open, from creation and from the retain above. The second listener is
    // still attached, so the log must still exist here.
    obj->release();
    obj->release();
}

TEST_F(ObjectModel, ListenerTypeLookupAndRemovalTakeTheFirst)
{
    std::vector<std::string> log;
    CCObject obj;
    RecordingListener* a = new RecordingListener(&log, "cache");
    RecordingListener* b = new RecordingListener(&log, "cache");
    CCObjectListeners* set = obj.getListeners();
    set->addListener(a);
    set->addListener(b);
    EXPECT_EQ(set->getListenerTypeOf("cache"), a);
    EXPECT_EQ(set->getListenerTypeOf("other"), nullptr);
    set->removeListenerTypeOf("cache");
    // The set's reference is gone and the test's own remains, which keeps the pointer valid for
    // the second removal below.
    EXPECT_EQ(a->retainCount(), 1);
    EXPECT_EQ(set->getListenerTypeOf("cache"), b);
    set->removeListener(a);  // not in the set any more: nothing happens
    EXPECT_EQ(a->retainCount(), 1);
    a->release();
    // The set still holds the last reference to this one. It goes when obj leaves scope, before
    // the log, which was declared earlier.
    b->release();
}

TEST_F(ObjectModel, SharedListenerDiesWithItsLastEntryAndNoHookOnDeletion)
{
    int deaths = 0;
    CCObject* x = new CCObject();
    CCObject* y = new CCObject();
    DyingListener* l = new DyingListener(&deaths, false);
    x->getListeners()->addListener(l);
    y->getListeners()->addListener(l);
    l->release();

    // Deleting directly is needed here, since a release down to 0 would call the hook with D0, as
    // the log test above shows.
    delete x;  // the destructor drops the set without notifying
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(l->calls, 0);
    y->removeListeners();
    EXPECT_EQ(deaths, 1);
    y->release();
}

TEST_F(ObjectModel, HookMayDetachAnotherListenerMidPass)
{
    std::vector<std::string> log;
    CCObject obj;
    RecordingListener* victim = new RecordingListener(&log, "victim");

    class Remover : public CCObjectListener {
    public:
        // A plain pointer that owns nothing. The set holds the victim's last reference, so the
        // pointer dangles once the hook has run.
        CCObjectListener* target = nullptr;
        const std::string& getType() const override
        {
            static const std::string t = "remover";
            return t;
        }
        bool onRetaining(CCObject* p) override
        {
            // Changes the set while retain is still walking it, which is the case under test.
            p->getListeners()->removeListener(target);
            return false;
        }
    };
    Remover* remover = new Remover();
    remover->target = victim;
    // Order matters: the remover must come first to run before the victim. Added the other way
    // round, the victim would log R1 before being removed.
    obj.getListeners()->addListener(remover);
    obj.getListeners()->addListener(victim);
    victim->release();
    remover->release();

    obj.retain();
    EXPECT_TRUE(log.empty());  // removed before its turn came
    EXPECT_EQ(obj.getListeners()->count(), 1u);
    // Brings the count from 2 back to 1. The object lives on the stack, so its count must not
    // reach 0, which would delete it.
    obj.release();
}
