#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <string>

#include "platform/linux/CCLazyLibrary.h"
#include "support/LogCapture.h"
#include "support/linux/DescriptorsUsedUp.h"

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

// A library the system did not let be opened (no descriptor left for its
// file, the run's first use of it) is not given up for the run: the line
// says the system's reason and that it is opened again, and its next use
// opens it, an entry kept as null finding it too.
TEST(CCLazyLibrary, ALibraryNotOpenedForWantOfDescriptorsOpensAtItsNextUse)
{
    static CCLazyLibrary bzip2("libbz2.so.1.0", "nothing is unpacked");
    static std::atomic<void*> kept;
    stage2d::test::LogCapture log;
    {
        DescriptorsUsedUp held;
        EXPECT_EQ(bzip2.entry<const char* (*)()>("BZ2_bzlibVersion", kept), nullptr);
        EXPECT_EQ(bzip2.symbol("BZ2_bzlibVersion"), nullptr);
    }
    ASSERT_EQ(log.all().size(), 1u) << log.joined();
    EXPECT_TRUE(log.contains("Too many open files")) << log.joined();
    EXPECT_TRUE(log.contains("nothing is unpacked for now; it is opened again at its next use")) << log.joined();
    auto version = bzip2.entry<const char* (*)()>("BZ2_bzlibVersion", kept);
    ASSERT_NE(version, nullptr);
    EXPECT_FALSE(std::string(version()).empty());
    EXPECT_EQ(log.all().size(), 1u) << log.joined();
}
