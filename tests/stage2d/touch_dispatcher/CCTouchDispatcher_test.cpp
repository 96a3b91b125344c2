#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCSet.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"
#include "touch_dispatcher/CCTouchHandler.h"

using namespace stage2d;

namespace {

const char* const kPhaseNames[] = { "began", "moved", "ended", "cancelled" };

// Logs "<name>:<phase>:<touch ids>" for every call it gets; answers began
// with `claims`, and runs an optional hook from inside each call.
class LogDelegate : public CCObject, public CCTouchDelegate {
public:
    LogDelegate(std::string name, std::vector<std::string>* log, bool claims = true)
        : claims(claims), m_name(std::move(name)), m_log(log)
    {
    }

    bool ccTouchBegan(CCTouch* t, CCEvent*) override
    {
        note(0, std::to_string(t->getID()));
        return claims;
    }
    void ccTouchMoved(CCTouch* t, CCEvent*) override { note(1, std::to_string(t->getID())); }
    void ccTouchEnded(CCTouch* t, CCEvent*) override { note(2, std::to_string(t->getID())); }
    void ccTouchCancelled(CCTouch* t, CCEvent*) override { note(3, std::to_string(t->getID())); }

    void ccTouchesBegan(CCSet* s, CCEvent*) override { noteSet(0, s); }
    void ccTouchesMoved(CCSet* s, CCEvent*) override { noteSet(1, s); }
    void ccTouchesEnded(CCSet* s, CCEvent*) override { noteSet(2, s); }
    void ccTouchesCancelled(CCSet* s, CCEvent*) override { noteSet(3, s); }

    std::function<void(int phase)> hook;
    bool claims;
    CCSet* lastSet = nullptr;

private:
    void noteSet(int phase, CCSet* s)
    {
        lastSet = s;
        std::vector<int> ids;
        for (CCObject* o : *s) {
            ids.push_back(static_cast<CCTouch*>(o)->getID());
        }
        std::sort(ids.begin(), ids.end());
        std::string text;
        for (int id : ids) {
            text += (text.empty() ? "" : ",") + std::to_string(id);
        }
        note(phase, "{" + text + "}");
    }
    void note(int phase, const std::string& what)
    {
        m_log->push_back(m_name + ":" + kPhaseNames[phase] + ":" + what);
        if (hook) {
            hook(phase);
        }
    }

    std::string m_name;
    std::vector<std::string>* m_log;
};

class TouchDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCPoolManager::purgePoolManager();
        dispatcher = new CCTouchDispatcher();
        dispatcher->init();
        for (int i = 0; i < 3; ++i) {
            touch[i] = new CCTouch();
            touch[i]->setTouchInfo(i, 10.0f * i, 20.0f * i);
        }
    }

    void TearDown() override
    {
        dispatcher->release();
        for (CCTouch* t : touch) {
            t->release();
        }
        for (LogDelegate* d : delegates) {
            d->release();
        }
        CCPoolManager::sharedPoolManager()->pop();
        CCPoolManager::purgePoolManager();
    }

    LogDelegate* make(const std::string& name, bool claims = true)
    {
        LogDelegate* d = new LogDelegate(name, &log, claims);
        delegates.push_back(d);
        return d;
    }

    // One phase for the given touch ids, as the view sends it.
    void send(int phase, std::initializer_list<int> ids)
    {
        CCSet* set = new CCSet();
        for (int id : ids) {
            set->addObject(touch[id]);
        }
        switch (phase) {
        case CCTOUCHBEGAN: dispatcher->touchesBegan(set, nullptr); break;
        case CCTOUCHMOVED: dispatcher->touchesMoved(set, nullptr); break;
        case CCTOUCHENDED: dispatcher->touchesEnded(set, nullptr); break;
        default: dispatcher->touchesCancelled(set, nullptr); break;
        }
        set->release();
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    CCTouchDispatcher* dispatcher = nullptr;
    CCTouch* touch[3] = {};
    std::vector<std::string> log;
    std::vector<LogDelegate*> delegates;
};

using Log = std::vector<std::string>;
using ByTouch = std::map<char, Log>;

// Single-touch entries grouped by their touch id, in order within each.
ByTouch byTouch(const Log& log)
{
    ByTouch out;
    for (const std::string& entry : log) {
        out[entry.back()].push_back(entry);
    }
    return out;
}

TEST_F(TouchDispatcherTest, LowerPriorityIsAskedFirstAndASwallowedTouchGoesNoFurther)
{
    LogDelegate* front = make("front");
    LogDelegate* back = make("back");
    LogDelegate* all = make("all");
    dispatcher->addTargetedDelegate(back, 0, true);
    dispatcher->addTargetedDelegate(front, -128, true);
    dispatcher->addStandardDelegate(all, 0);

    // front claims: back and the standard handler never see the touch
    send(CCTOUCHBEGAN, { 0 });
    send(CCTOUCHMOVED, { 0 });
    send(CCTOUCHENDED, { 0 });
    EXPECT_EQ(take(), (Log{ "front:began:0", "front:moved:0", "front:ended:0" }));

    // front declines: back is asked and claims
    front->claims = false;
    send(CCTOUCHBEGAN, { 1 });
    send(CCTOUCHENDED, { 1 });
    EXPECT_EQ(take(), (Log{ "front:began:1", "back:began:1", "back:ended:1" }));

    // neither claims: the standard handler gets it
    back->claims = false;
    send(CCTOUCHBEGAN, { 2 });
    EXPECT_EQ(take(), (Log{ "front:began:2", "back:began:2", "all:began:{2}" }));
}

TEST_F(TouchDispatcherTest, ANonSwallowingClaimLeavesTheTouchForTheOthers)
{
    LogDelegate* watcher = make("watcher");
    LogDelegate* owner = make("owner");
    LogDelegate* all = make("all");
    dispatcher->addTargetedDelegate(watcher, -10, false);
    dispatcher->addTargetedDelegate(owner, 0, true);
    dispatcher->addStandardDelegate(all, 0);

    // touches of one set come in no particular order: compare per touch
    send(CCTOUCHBEGAN, { 0, 1 });
    EXPECT_EQ(byTouch(take()), (ByTouch{ { '0', { "watcher:began:0", "owner:began:0" } },
                                         { '1', { "watcher:began:1", "owner:began:1" } } }));
    owner->claims = false;
    send(CCTOUCHBEGAN, { 2 });
    // the standard handler sees only touch 2, which nobody swallowed
    EXPECT_EQ(take(), (Log{ "watcher:began:2", "owner:began:2", "all:began:{2}" }));

    send(CCTOUCHENDED, { 0, 1, 2 });
    Log got = take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "all:ended:{2}");
    got.pop_back();
    EXPECT_EQ(byTouch(got), (ByTouch{ { '0', { "watcher:ended:0", "owner:ended:0" } },
                                      { '1', { "watcher:ended:1", "owner:ended:1" } },
                                      { '2', { "watcher:ended:2" } } }));
    // the claims end with their touches
    CCTargetedTouchHandler* h = static_cast<CCTargetedTouchHandler*>(dispatcher->findHandler(watcher));
    EXPECT_EQ(h->getClaimedTouches()->count(), 0);
}

TEST_F(TouchDispatcherTest, AnUnclaimedTouchBringsNoLaterPhases)
{
    LogDelegate* picky = make("picky", false);
    dispatcher->addTargetedDelegate(picky, 0, true);
    send(CCTOUCHBEGAN, { 0 });
    send(CCTOUCHMOVED, { 0 });
    send(CCTOUCHENDED, { 0 });
    send(CCTOUCHCANCELLED, { 0 });
    EXPECT_EQ(take(), (Log{ "picky:began:0" }));
}

TEST_F(TouchDispatcherTest, StandardHandlersGetTheViewsSetAloneAndACopyBesideTargetedOnes)
{
    LogDelegate* all = make("all");
    dispatcher->addStandardDelegate(all, 0);
    CCSet* set = new CCSet();
    set->addObject(touch[0]);
    dispatcher->touchesBegan(set, nullptr);
    EXPECT_EQ(all->lastSet, set);

    LogDelegate* picky = make("picky", false);
    dispatcher->addTargetedDelegate(picky, 0, true);
    dispatcher->touchesMoved(set, nullptr);
    EXPECT_NE(all->lastSet, set);
    set->release();
}

TEST_F(TouchDispatcherTest, RegistrationOrderDuplicatesAndPriorityChanges)
{
    LogDelegate* a = make("a", false);
    LogDelegate* b = make("b", false);
    LogDelegate* c = make("c", false);
    dispatcher->addTargetedDelegate(a, 0, true);
    dispatcher->addTargetedDelegate(b, 0, true);
    // a second registration of the same delegate is ignored
    dispatcher->addTargetedDelegate(a, -50, true);
    dispatcher->addTargetedDelegate(c, 5, true);
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 3u);

    // the latest registration wins a tie
    send(CCTOUCHBEGAN, { 0 });
    EXPECT_EQ(take(), (Log{ "b:began:0", "a:began:0", "c:began:0" }));

    dispatcher->setPriority(-1, c);
    EXPECT_EQ(dispatcher->findHandler(c)->getPriority(), -1);
    send(CCTOUCHBEGAN, { 1 });
    Log got = take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "c:began:1");

    // a delegate lives while registered
    CCPoolManager::sharedPoolManager()->pop();
    unsigned int before = a->retainCount();
    dispatcher->removeDelegate(a);
    EXPECT_EQ(a->retainCount(), before - 1);
    EXPECT_EQ(dispatcher->findHandler(a), nullptr);
    dispatcher->removeDelegate(nullptr);
}

TEST_F(TouchDispatcherTest, ChangesDuringADispatchTakeEffectAfterIt)
{
    LogDelegate* leaver = make("leaver");
    LogDelegate* next = make("next", false);
    LogDelegate* late = make("late");
    dispatcher->addTargetedDelegate(leaver, 0, false);
    dispatcher->addTargetedDelegate(next, 1, false);

    leaver->hook = [&](int phase) {
        if (phase == CCTOUCHENDED) {
            dispatcher->removeDelegate(leaver);
            dispatcher->addTargetedDelegate(late, -5, false);
            // still registered, and the newcomer is not yet
            EXPECT_NE(dispatcher->findHandler(leaver), nullptr);
            EXPECT_EQ(dispatcher->findHandler(late), nullptr);
            EXPECT_TRUE(dispatcher->isLocked());
        }
    };
    send(CCTOUCHBEGAN, { 0 });
    send(CCTOUCHENDED, { 0 });
    EXPECT_EQ(take(), (Log{ "leaver:began:0", "next:began:0", "leaver:ended:0" }));
    EXPECT_EQ(dispatcher->findHandler(leaver), nullptr);
    ASSERT_NE(dispatcher->findHandler(late), nullptr);

    // the newcomer takes part from the next event on
    send(CCTOUCHBEGAN, { 1 });
    EXPECT_EQ(take(), (Log{ "late:began:1", "next:began:1" }));
}

TEST_F(TouchDispatcherTest, QueuedChangesCancelEachOther)
{
    LogDelegate* host = make("host");
    LogDelegate* stayer = make("stayer", false);
    LogDelegate* ghost = make("ghost");
    dispatcher->addTargetedDelegate(host, 0, false);
    dispatcher->addTargetedDelegate(stayer, 3, false);

    host->hook = [&](int) {
        // removed then added again: the old registration stays as it was
        dispatcher->removeDelegate(stayer);
        dispatcher->addTargetedDelegate(stayer, -100, false);
        // added then removed: never registered
        dispatcher->addStandardDelegate(ghost, 0);
        dispatcher->removeDelegate(ghost);
    };
    send(CCTOUCHBEGAN, { 0 });
    ASSERT_NE(dispatcher->findHandler(stayer), nullptr);
    EXPECT_EQ(dispatcher->findHandler(stayer)->getPriority(), 3);
    EXPECT_EQ(dispatcher->findHandler(ghost), nullptr);
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 0u);
}

TEST_F(TouchDispatcherTest, RemovingEverythingDuringADispatchWaitsForItsEnd)
{
    LogDelegate* a = make("a", false);
    LogDelegate* b = make("b", false);
    dispatcher->addTargetedDelegate(a, 0, true);
    dispatcher->addTargetedDelegate(b, 1, true);
    a->hook = [&](int) { dispatcher->removeAllDelegates(); };
    send(CCTOUCHBEGAN, { 0 });
    EXPECT_EQ(take(), (Log{ "a:began:0", "b:began:0" }));
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 0u);
}

// Dispatching off (a transition runs): began and moved reach nobody, but a
// touch a delegate took before ends for it, cancelled, once, whether it is
// lifted or cancelled (the window hidden); a delegate holding nothing hears
// nothing.
TEST_F(TouchDispatcherTest, DispatchingOffDropsNewTouchesButEndsHeldOnesCancelled)
{
    for (int ending : { CCTOUCHENDED, CCTOUCHCANCELLED }) {
        SCOPED_TRACE(kPhaseNames[ending]);
        LogDelegate* a = make("a");
        LogDelegate* idle = make("idle", false);
        LogDelegate* sets = make("sets");
        dispatcher->addTargetedDelegate(a, 0, false);
        dispatcher->addTargetedDelegate(idle, 1, false);
        dispatcher->addStandardDelegate(sets, 0);
        send(CCTOUCHBEGAN, { 0 });
        take();
        dispatcher->setDispatchEvents(false);
        send(CCTOUCHBEGAN, { 1 });
        send(CCTOUCHMOVED, { 0, 1 });
        EXPECT_TRUE(take().empty());
        send(ending, { 0, 1 });
        EXPECT_EQ(take(), (Log{ "a:cancelled:0", "sets:cancelled:{0}" }));
        CCTargetedTouchHandler* h = static_cast<CCTargetedTouchHandler*>(dispatcher->findHandler(a));
        EXPECT_EQ(h->getClaimedTouches()->count(), 0);
        send(ending, { 0 });
        EXPECT_TRUE(take().empty());

        dispatcher->setDispatchEvents(true);
        send(CCTOUCHENDED, { 0, 1 });
        EXPECT_TRUE(take().empty());
        dispatcher->removeAllDelegates();
    }
}

TEST_F(TouchDispatcherTest, ATouchFedInFromACallbackDoesNotApplyChangesEarly)
{
    LogDelegate* outer = make("outer", false);
    LogDelegate* gone = make("gone", false);
    dispatcher->addTargetedDelegate(outer, 0, true);
    dispatcher->addTargetedDelegate(gone, 1, true);
    bool fed = false;
    outer->hook = [&](int) {
        if (!fed) {
            fed = true;
            dispatcher->removeDelegate(gone);
            send(CCTOUCHBEGAN, { 1 });
        }
    };
    send(CCTOUCHBEGAN, { 0 });
    // the outer walk still reaches `gone`, which leaves afterwards
    EXPECT_EQ(take(), (Log{ "outer:began:0", "outer:began:1", "gone:began:1", "gone:began:0" }));
    EXPECT_EQ(dispatcher->findHandler(gone), nullptr);
    EXPECT_FALSE(dispatcher->isLocked());
}

} // namespace

// A dispatch a delegate's exception ends leaves the dispatcher unlocked:
// later changes are made at once, and the next dispatch runs as usual.
TEST_F(TouchDispatcherTest, ADispatchEndedByAnExceptionLeavesItUnlocked)
{
    LogDelegate* thrower = make("thrower");
    LogDelegate* standard = make("standard");
    LogDelegate* late = make("late");
    dispatcher->addTargetedDelegate(thrower, 0, false);
    dispatcher->addStandardDelegate(standard, 0);
    thrower->hook = [](int) { throw std::bad_alloc(); };

    CCSet* set = new CCSet();
    set->addObject(touch[0]);
    EXPECT_THROW(dispatcher->touchesBegan(set, nullptr), std::bad_alloc);
    set->release();
    EXPECT_FALSE(dispatcher->isLocked());
    dispatcher->addTargetedDelegate(late, -5, false);
    EXPECT_NE(dispatcher->findHandler(late), nullptr) << "added at once";

    thrower->hook = nullptr;
    take();
    send(CCTOUCHBEGAN, { 1 });
    EXPECT_EQ(take(), (Log{ "late:began:1", "thrower:began:1", "standard:began:{1}" }));
}
