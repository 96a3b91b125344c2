#include <gtest/gtest.h>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "platform/CCDirectorHooks.h"
#include "support/DirectorTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace stage2d;
using stage2d_test::DirectorTest;

namespace {

class KeyDelegate : public CCObject, public CCKeypadDelegate {
};

// Logs the keys it gets as "name:back" or "name:menu" and runs `then` after
// each one.
class LoggingKeyDelegate : public CCObject, public CCKeypadDelegate {
public:
    LoggingKeyDelegate(const std::string& name, std::vector<std::string>* pLog) : m_name(name), m_pLog(pLog) {}
    void keyBackClicked() override { got("back"); }
    void keyMenuClicked() override { got("menu"); }
    std::function<void()> then;

private:
    void got(const char* key)
    {
        m_pLog->push_back(m_name + ":" + key);
        if (then) {
            then();
        }
    }
    std::string m_name;
    std::vector<std::string>* m_pLog;
};

TEST(KeypadDispatcher, KeepsDelegatesInOrderWithoutDuplicateChecks)
{
    CCKeypadDispatcher* dispatcher = new CCKeypadDispatcher();
    KeyDelegate* a = new KeyDelegate();
    KeyDelegate* b = new KeyDelegate();

    dispatcher->addDelegate(a);
    dispatcher->addDelegate(b);
    dispatcher->addDelegate(a);
    dispatcher->addDelegate(nullptr);
    CCPoolManager::sharedPoolManager()->pop();
    ASSERT_EQ(dispatcher->getDelegates()->count(), 3u);
    // each handler holds its delegate
    EXPECT_EQ(a->retainCount(), 3u);

    // the first handler of the delegate goes
    dispatcher->removeDelegate(a);
    dispatcher->removeDelegate(nullptr);
    ASSERT_EQ(dispatcher->getDelegates()->count(), 2u);
    EXPECT_EQ(static_cast<CCKeypadHandler*>(dispatcher->getDelegates()->objectAtIndex(0))->getDelegate(),
              static_cast<CCKeypadDelegate*>(b));
    EXPECT_EQ(a->retainCount(), 2u);

    dispatcher->release();
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(b->retainCount(), 1u);
    a->release();
    b->release();
    CCPoolManager::purgePoolManager();
}

// Every delegate in order gets the key; one removed by an earlier delegate's
// handler is skipped (and kept alive for the walk), one added meanwhile waits
// for the next key.
TEST(KeypadDispatcher, HandsEachKeyToTheDelegatesInOrder)
{
    CCKeypadDispatcher* dispatcher = new CCKeypadDispatcher();
    std::vector<std::string> log;
    LoggingKeyDelegate* a = new LoggingKeyDelegate("a", &log);
    LoggingKeyDelegate* b = new LoggingKeyDelegate("b", &log);
    LoggingKeyDelegate* c = new LoggingKeyDelegate("c", &log);
    EXPECT_FALSE(dispatcher->dispatchKeypadMSG(kTypeBackClicked)) << "no delegate";

    dispatcher->addDelegate(a);
    dispatcher->addDelegate(b);
    EXPECT_TRUE(dispatcher->dispatchKeypadMSG(kTypeBackClicked));
    EXPECT_TRUE(dispatcher->dispatchKeypadMSG(kTypeMenuClicked));
    EXPECT_FALSE(dispatcher->dispatchKeypadMSG(static_cast<ccKeypadMSGType>(7)));
    EXPECT_EQ(log, (std::vector<std::string>{ "a:back", "b:back", "a:menu", "b:menu" }));

    log.clear();
    bool first = true;
    a->then = [&] {
        if (!first) {
            return;
        }
        first = false;
        dispatcher->removeDelegate(b);
        b->release(); // the walk still holds it
        b = nullptr;
        dispatcher->addDelegate(c);
    };
    dispatcher->dispatchKeypadMSG(kTypeBackClicked);
    dispatcher->dispatchKeypadMSG(kTypeMenuClicked);
    EXPECT_EQ(log, (std::vector<std::string>{ "a:back", "a:menu", "c:menu" }));

    dispatcher->release();
    a->release();
    c->release();
    CCPoolManager::purgePoolManager();
}

} // namespace

// The window's Back and Menu keys reach the running director's dispatcher
// through the platform's hook.
TEST_F(DirectorTest, TheWindowsKeypadKeysReachTheDirectorsDispatcher)
{
    std::vector<std::string> log;
    LoggingKeyDelegate* d = new LoggingKeyDelegate("d", &log);
    director->getKeypadDispatcher()->addDelegate(d);
    ASSERT_NE(ccDirectorHooks().keypadKey, nullptr);
    ccDirectorHooks().keypadKey(1);
    ccDirectorHooks().keypadKey(2);
    EXPECT_EQ(log, (std::vector<std::string>{ "d:back", "d:menu" }));
    director->getKeypadDispatcher()->removeDelegate(d);
    d->release();
}
