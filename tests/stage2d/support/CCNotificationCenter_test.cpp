/*
 * Drives the notification centre through native and script observers and checks who is called, in
 * what order and with which object. A fixture gives each test a new centre and a script engine
 * that records its calls, so script observers are judged by the recorded handler numbers and
 * native ones by what a listener stored. Removed script observers give their handlers back through
 * the engine, and the tests pop the autorelease pool before counting those. The engine therefore
 * has to stay in place until the centre is purged and the pool popped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cocoa/CCAutoreleasePool.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCNotificationCenter.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

namespace {

// A native observer target: records what each selector call received.
class Listener : public CCObject {
public:
    void onNote(CCObject* obj)
    {
        // Recorded before the hook runs, so the call counts even when the hook removes this
        // listener.
        received.push_back(obj);
        if (hook) {
            hook();
        }
    }
    std::vector<CCObject*> received;
    std::function<void()> hook;
};

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCPoolManager::purgePoolManager();
        CCScriptEngineManager::purgeSharedManager();
        engine = new RecordingScriptEngine();
        // The fixture keeps a plain pointer and never releases the engine itself; the pointer is
        // for use only until the manager is purged.
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        center = CCNotificationCenter::sharedNotificationCenter();
    }
    void TearDown() override
    {
        // The centre goes first and the pool is popped next, while the engine is still set, so
        // handlers let go here can still reach it. A test may have purged the centre or the
        // manager already, so both purges can run twice.
        CCNotificationCenter::purgeNotificationCenter();
        CCPoolManager::sharedPoolManager()->pop();
        CCScriptEngineManager::purgeSharedManager();
        CCPoolManager::purgePoolManager();
    }

    // Handlers run by script observers, in order.
    std::vector<long long> handlersRun() const
    {
        std::vector<long long> out;
        for (const ScriptCall& c : engine->callsNamed("executeNotificationEvent")) {
            // The handler is read from the observer now, not when the post ran, so the observers
            // recorded must still be alive. A test that unregisters one has to call this before
            // popping the pool.
            auto* observer = static_cast<const CCNotificationObserver*>(c.ptrAt(1));
            out.push_back(observer->getHandler());
        }
        return out;
    }

    RecordingScriptEngine* engine = nullptr;
    CCNotificationCenter* center = nullptr;
    // As members these outlive TearDown, so they are still there when the centre is purged.
    CCObject targetA, targetB;
};

}  // namespace

TEST_F(NotificationTest, OneObserverPerTargetAndNameRunInRegistrationOrder)
{
    center->registerScriptObserver(&targetA, 1, "score");
    center->registerScriptObserver(&targetA, 2, "score");  // ignored
    // nobody holds the refused handler: it is given back at once
    ASSERT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 2);
    center->registerScriptObserver(&targetB, 3, "score");
    center->registerScriptObserver(&targetB, 4, "other");
    EXPECT_TRUE(center->observerExisted(&targetA, "score"));
    EXPECT_FALSE(center->observerExisted(&targetA, "other"));

    center->postNotification("score");
    // Handler 2 was refused as a second one for the same target and name, and 4 listens to another
    // name, which leaves 1 and 3.
    EXPECT_EQ(handlersRun(), (std::vector<long long>{1, 3}));
    ScriptCall call = engine->last("executeNotificationEvent");
    EXPECT_EQ(call.ptrAt(0), center);
    EXPECT_EQ(call.stringAt(0), "score");
    // Two observers share this name; the first registered, 1, is the one found. Zero means no
    // handler, also for an empty or null name.
    EXPECT_EQ(center->getObserverHandlerByName("score"), 1);
    EXPECT_EQ(center->getObserverHandlerByName("other"), 4);
    EXPECT_EQ(center->getObserverHandlerByName("none"), 0);
    EXPECT_EQ(center->getObserverHandlerByName(""), 0);
    EXPECT_EQ(center->getObserverHandlerByName(nullptr), 0);
    EXPECT_EQ(center->getScriptHandler(), 0);
}

TEST_F(NotificationTest, ObserverBoundToAnObjectMatchesItOrANullPost)
{
    CCObject a, b;
    Listener bound, any;
    center->addObserver(&bound, callfuncO_selector(Listener::onNote), "hit", &a);
    center->addObserver(&any, callfuncO_selector(Listener::onNote), "hit", nullptr);

    center->postNotification("hit", &a);
    center->postNotification("hit", &b);
    center->postNotification("hit");
    center->postNotification("miss", &a);
    // a null post hands the bound observer its own object
    EXPECT_EQ(bound.received, (std::vector<CCObject*>{&a, &a}));
    EXPECT_EQ(any.received, (std::vector<CCObject*>{&a, &b, nullptr}));

    // Target and name are enough to remove it, though it was added with an object.
    center->removeObserver(&bound, "hit");
    center->postNotification("hit", &a);
    EXPECT_EQ(bound.received.size(), 2u);
    EXPECT_EQ(center->removeAllObservers(&any), 1);
}

TEST_F(NotificationTest, ObserversChangedDuringAPostAffectOnlyLaterPosts)
{
    Listener first, second, late;
    center->addObserver(&first, callfuncO_selector(Listener::onNote), "go", nullptr);
    center->registerScriptObserver(&targetA, 7, "go");
    center->addObserver(&second, callfuncO_selector(Listener::onNote), "go", nullptr);
    // Runs in the middle of the first post, with handler 7 and the second listener still to be
    // called.
    first.hook = [&] {
        center->removeObserver(&first, "go");
        center->unregisterScriptObserver(&targetA, "go");
        center->addObserver(&late, callfuncO_selector(Listener::onNote), "go", nullptr);
    };

    center->postNotification("go");
    EXPECT_EQ(first.received.size(), 1u);
    EXPECT_EQ(handlersRun(), std::vector<long long>{7}) << "removed observer still ran this post";
    EXPECT_EQ(second.received.size(), 1u);
    EXPECT_TRUE(late.received.empty());

    // The changes show now: the first listener and handler 7 stay at one call, the second reaches
    // two and the late one gets its first.
    center->postNotification("go");
    EXPECT_EQ(first.received.size(), 1u);
    EXPECT_EQ(handlersRun(), std::vector<long long>{7});
    EXPECT_EQ(second.received.size(), 2u);
    EXPECT_EQ(late.received.size(), 1u);
}

// A post leaves nothing in the autorelease pool for the frame to free: a
// time line posts on every pass, which may be many times a frame.
TEST_F(NotificationTest, APostLeavesNothingInThePool)
{
    Listener listener;
    center->addObserver(&listener, callfuncO_selector(Listener::onNote), "go", nullptr);
    // A centre that never had an observer, made with new and so released by the test.
    CCNotificationCenter* empty = new CCNotificationCenter();
    CCAutoreleasePool* pool = CCPoolManager::sharedPoolManager()->currentPool();
    ASSERT_NE(pool, nullptr);
    // Taken after the set-up, so only the posts can move it: one with a listener, one to a name
    // nobody observes, one to an empty centre.
    const unsigned int before = pool->count();
    for (int i = 0; i < 3; ++i) {
        center->postNotification("go");
        center->postNotification("nobody");
        empty->postNotification("go");
    }
    EXPECT_EQ(listener.received.size(), 3u);
    EXPECT_EQ(pool->count(), before);
    empty->release();
}

TEST_F(NotificationTest, RemovingObserversGivesTheirHandlersBack)
{
    center->registerScriptObserver(&targetA, 11, "x");
    center->registerScriptObserver(&targetA, 12, "y");
    center->registerScriptObserver(&targetB, 13, "x");
    EXPECT_EQ(center->removeAllObservers(&targetA), 2);
    EXPECT_EQ(center->removeAllObservers(&targetA), 0);
    CCPoolManager::sharedPoolManager()->pop();
    auto removed = engine->callsNamed("removeScriptHandler");
    ASSERT_EQ(removed.size(), 2u);
    // 11 + 12 = 23, so the handlers may come back in either order.
    EXPECT_EQ(removed[0].intAt(0) + removed[1].intAt(0), 23);

    center->unregisterScriptObserver(&targetB, "x");
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(engine->count("removeScriptHandler"), 3u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 13);

    // a handler outliving the engine is dropped quietly
    center->registerScriptObserver(&targetB, 14, "z");
    // From here the engine pointer must not be used; handler 14 is still registered when the post
    // and the purge run without an engine.
    CCScriptEngineManager::purgeSharedManager();
    center->postNotification("z");
    CCNotificationCenter::purgeNotificationCenter();
}

TEST_F(NotificationTest, PurgeGivesAFreshCentre)
{
    center->registerScriptObserver(&targetA, 5, "a");
    CCNotificationCenter::purgeNotificationCenter();
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(engine->count("removeScriptHandler"), 1u);
    // The fixture's pointer still names the purged centre, so the new one has to be fetched.
    CCNotificationCenter* fresh = CCNotificationCenter::sharedNotificationCenter();
    EXPECT_FALSE(fresh->observerExisted(&targetA, "a"));
}
