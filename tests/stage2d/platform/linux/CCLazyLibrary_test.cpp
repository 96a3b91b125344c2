#include <gtest/gtest.h>

#include <zlib.h>

#include "platform/linux/CCLazyLibrary.h"
#include "support/LogCapture.h"

using namespace stage2d;

TEST(CCLazyLibrary, OpensOnFirstLookUpAndFindsTheEntries)
{
    static CCLazyLibrary zlib("libz.so.1", "nothing is compressed");
    stage2d::test::LogCapture log;
    auto version = zlib.entry<const char* (*)()>("zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
    EXPECT_EQ(zlib.symbol("no_such_entry_in_zlib"), nullptr);
    EXPECT_EQ(zlib.symbol(nullptr), nullptr);
    EXPECT_TRUE(log.all().empty());
}

TEST(CCLazyLibrary, AMissingLibraryGivesNullEntriesAndSaysSoOnce)
{
    static CCLazyLibrary missing("libstage2d-no-such-library.so.9", "the test's feature is off");
    stage2d::test::LogCapture log;
    EXPECT_EQ(missing.symbol("anything"), nullptr);
    EXPECT_EQ(missing.entry<void (*)()>("anythingElse"), nullptr);
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_TRUE(log.contains("libstage2d-no-such-library.so.9 cannot be opened"));
    EXPECT_TRUE(log.contains("the test's feature is off"));

    // a library whose absence costs nothing is not missed aloud
    static CCLazyLibrary optional("libstage2d-no-such-optional-library.so.9", nullptr);
    EXPECT_EQ(optional.symbol("anything"), nullptr);
    EXPECT_EQ(log.all().size(), 1u);
}
