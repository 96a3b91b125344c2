#include <gtest/gtest.h>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"

using namespace stage2d;

namespace {

class KeyDelegate : public CCObject, public CCKeypadDelegate {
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

} // namespace
