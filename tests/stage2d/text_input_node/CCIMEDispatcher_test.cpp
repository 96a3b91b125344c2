/*
 * Exercises the shared input dispatcher with delegates that write what they hear into a common
 * log. Delegates join the dispatcher's list when constructed and leave it when destroyed; at most
 * one of them is attached. Keyboard notices go to the whole list, while text and deletions go to
 * the attached one alone. The dispatcher outlives each test, so a test has to detach its delegate
 * or let it be destroyed before the next one starts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stage2d/text_input_node/IMETestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

typedef std::vector<std::string> Log;

CCIMEDispatcher* dispatcher()
{
    return CCIMEDispatcher::sharedDispatcher();
}

} // namespace

TEST(IMEDispatcher, DelegatesAreListedForTheirLifeAndHearTheKeyboardNewestFirst)
{
    // The dispatcher is shared by the whole program, so counts are compared with this starting
    // value instead of zero.
    const int before = dispatcher()->getDelegateCount();
    Log log;
    {
        RecordingIMEDelegate a("A", &log);
        RecordingIMEDelegate b("B", &log);
        EXPECT_EQ(dispatcher()->getDelegateCount(), before + 2);
        dispatcher()->addDelegate(&a);
        dispatcher()->addDelegate(nullptr);
        EXPECT_EQ(dispatcher()->getDelegateCount(), before + 2) << "null and repeats are ignored";

        ASSERT_TRUE(a.attachWithIME());
        // Attaching has already logged "A:attached", which would spoil the comparison below.
        log.clear();
        CCIMEKeyboardNotificationInfo info;
        info.end = CCRect(0, 0, 320, 216);
        info.duration = 0.25f;
        dispatcher()->dispatchKeyboardWillShow(info);
        dispatcher()->dispatchKeyboardDidShow(info);
        dispatcher()->dispatchKeyboardWillHide(info);
        dispatcher()->dispatchKeyboardDidHide(info);
        EXPECT_EQ(log, (Log{ "B:willShow", "A:willShow", "B:didShow", "A:didShow", "B:willHide", "A:willHide",
                             "B:didHide", "A:didHide" }))
            << "every delegate, attached or not, newest first";
        EXPECT_TRUE(b.lastInfo.end.equals(CCRect(0, 0, 320, 216)));
        EXPECT_FLOAT_EQ(b.lastInfo.duration, 0.25f);
    }
    // Both delegates died with the block, and A was still attached at that point.
    EXPECT_EQ(dispatcher()->getDelegateCount(), before) << "destruction unregisters";
    EXPECT_EQ(dispatcher()->getAttachedDelegate(), nullptr) << "the attached one went with it";
}

TEST(IMEDispatcher, AttachAndDetachNeedBothSidesConsent)
{
    Log log;
    RecordingIMEDelegate a("A", &log);
    RecordingIMEDelegate b("B", &log);

    a.canAttach = false;
    EXPECT_FALSE(a.attachWithIME());
    EXPECT_FALSE(a.detachWithIME()) << "not attached";
    a.canAttach = true;
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_EQ(dispatcher()->getAttachedDelegate(), &a);

    // B cannot take over while A holds on
    a.canDetach = false;
    // A takeover asks the current holder to let go as well as the newcomer to accept, and either
    // refusal leaves A attached.
    EXPECT_FALSE(b.attachWithIME());
    EXPECT_FALSE(a.detachWithIME());
    EXPECT_EQ(dispatcher()->getAttachedDelegate(), &a);
    a.canDetach = true;
    b.canAttach = false;
    EXPECT_FALSE(b.attachWithIME());
    EXPECT_EQ(dispatcher()->getAttachedDelegate(), &a);
    EXPECT_EQ(log, (Log{ "A:attached" })) << "refusals change nothing";

    b.canAttach = true;
    EXPECT_TRUE(b.attachWithIME());
    EXPECT_FALSE(a.detachWithIME()) << "only the attached one detaches";
    EXPECT_TRUE(b.attachWithIME()) << "attaching again re-runs the handover on itself";
    EXPECT_TRUE(b.detachWithIME());
    EXPECT_EQ(dispatcher()->getAttachedDelegate(), nullptr);
    // The old delegate hears of its loss before the new one is told it is attached. Attaching B a
    // second time therefore logs "B:detached" and then "B:attached".
    EXPECT_EQ(log, (Log{ "A:attached", "A:detached", "B:attached", "B:detached", "B:attached", "B:detached" }));

    // a delegate no longer listed cannot attach; removing the attached one
    // clears the attachment silently
    ASSERT_TRUE(a.attachWithIME());
    log.clear();
    // Removal does not ask for consent and sends no detached notice, so the log stays empty.
    dispatcher()->removeDelegate(&a);
    EXPECT_EQ(dispatcher()->getAttachedDelegate(), nullptr);
    EXPECT_FALSE(a.attachWithIME());
    EXPECT_TRUE(log.empty());
    // Restores the listing that A got from its constructor, so its destructor again finds it
    // registered.
    dispatcher()->addDelegate(&a);
}

TEST(IMEDispatcher, TextGoesToTheAttachedDelegateOnly)
{
    Log log;
    RecordingIMEDelegate a("A", &log);
    RecordingIMEDelegate b("B", &log);

    dispatcher()->dispatchInsertText("x", 1);
    dispatcher()->dispatchDeleteBackward();
    EXPECT_TRUE(log.empty()) << "nothing attached: nobody hears it";

    ASSERT_TRUE(a.attachWithIME());
    log.clear();
    // The length counts bytes, not characters: three bytes are the h and the two-byte é, and "llo"
    // is left out.
    dispatcher()->dispatchInsertText("h\xC3\xA9llo", 3);
    dispatcher()->dispatchDeleteBackward();
    // Null text and lengths of zero or less are dropped before they reach the delegate.
    dispatcher()->dispatchInsertText(nullptr, 3);
    dispatcher()->dispatchInsertText("x", 0);
    dispatcher()->dispatchInsertText("x", -1);
    EXPECT_EQ(log, (Log{ "A:insert h\xC3\xA9", "A:delete" }));
    ASSERT_TRUE(a.detachWithIME());
}

TEST(IMEDispatcher, TextThatIsNotUTF8IsDropped)
{
    Log log;
    RecordingIMEDelegate a("A", &log);
    ASSERT_TRUE(a.attachWithIME());
    log.clear();

    struct Case {
        std::string bytes;
        bool valid;
    };
    // The limits are tested from both sides: F4 8F BF BF is the last code point and F4 90 80 80
    // would be U+110000. Surrogates and overlong forms are refused although their bit patterns can
    // be decoded. A NUL byte is refused too, even between plain letters.
    const Case cases[] = {
        { "plain", true },
        { "\xE2\x82\xAC and \xF0\x9F\x98\x80", true }, // euro sign, emoji
        { "\xEF\xBF\xBF", true },                        // U+FFFF
        { "\xF4\x8F\xBF\xBF", true },                    // U+10FFFF
        { "\x80", false },                               // lone continuation byte
        { "a\xC3", false },                              // cut-off character
        { "\xE2\x82", false },
        { "\xC0\x80", false },         // overlong NUL
        { "\xE0\x80\xAF", false },     // overlong slash
        { "\xED\xA0\x80", false },     // surrogate half
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "\xFF", false },
        { std::string("a\0b", 3), false }, // a NUL byte
    };
    for (const Case& c : cases) {
        log.clear();
        // Passing the size explicitly carries the embedded NUL along, so the "a\0b" case arrives
        // as three bytes.
        dispatcher()->dispatchInsertText(c.bytes.data(), static_cast<int>(c.bytes.size()));
        // Text is delivered whole or not at all: valid bytes make one log entry, invalid ones
        // none.
        EXPECT_EQ(log.size(), c.valid ? 1u : 0u) << "bytes: " << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(CCIMEDispatcher::isValidUTF8(c.bytes.data(), static_cast<int>(c.bytes.size())), c.valid);
    }
    ASSERT_TRUE(a.detachWithIME());
}
